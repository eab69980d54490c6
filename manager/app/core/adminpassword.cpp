/*
 * Makes and checks the stored admin password. hash asks libxcrypt for a fresh SHA-512 setting and
 * crypts with it. isHashed recognises that form by its shape. verify either crypts the typed text
 * again, using the stored string as the setting, or compares it directly when the stored text is
 * not hash-shaped.
 */
#include "adminpassword.h"

#include <QByteArray>
#include <QRegularExpression>
#include <crypt.h>
#include <cstring>

namespace adminpassword {
namespace {

// Every byte is ORed into diff without stopping at the first mismatch, so the loop's time depends
// only on the length.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray cryptWith(const QByteArray &clear, const QByteArray &setting)
{
    struct crypt_data data;
    std::memset(&data, 0, sizeof data);
    const char *out = crypt_r(clear.constData(), setting.constData(), &data);
    // libxcrypt signals failure with a string starting with '*'.
    if (!out || out[0] == '*')
        return QByteArray();
    return QByteArray(out);
}

} // namespace

QString hash(const QString &clear)
{
    // A null random-bytes argument makes libxcrypt draw the salt from the system's random source.
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // A count of 0 lets libxcrypt choose its default number of rounds for "$6$".
    if (!crypt_gensalt_rn("$6$", 0, nullptr, 0, setting, sizeof setting))
        return QString();
    return QString::fromLatin1(cryptWith(clear.toUtf8(), setting));
}

bool isHashed(const QString &stored)
{
    static const QRegularExpression form(
        QStringLiteral("^\\$6\\$(rounds=[0-9]+\\$)?[./0-9A-Za-z]{1,16}\\$[./0-9A-Za-z]{86}$"));
    return form.match(stored).hasMatch();
}

bool verify(const QString &typed, const QString &stored)
{
    if (!isHashed(stored))
        return typed == stored;
    const QByteArray expected = stored.toLatin1();
    // The whole stored hash serves as the setting: crypt reads its salt and rounds from the
    // prefix, so equal output means the same password.
    const QByteArray got = cryptWith(typed.toUtf8(), expected);
    // An empty result means crypt failed, which counts as a mismatch.
    return !got.isEmpty() && sameBytes(got, expected);
}

} // namespace adminpassword

#include "updates.h"
#include "fileops.h"
#include "settingstree.h"
#include "shellquote.h"
#include "unpacked.h"

#include <QFile>
#include <QVector>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updates {
namespace {

QString fileName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Characters from `first` on, at most `count`: counted as characters, not UTF-16 units.
QString characters(const QString &text, int first, int count)
{
    const QVector<uint> ucs4 = text.toUcs4();
    if (first >= ucs4.size())
        return QString();
    return QString::fromUcs4(ucs4.constData() + first, std::min(count, ucs4.size() - first));
}

QString versionFrom(const QString &archivePath, const char *cutBefore, int skipped, int length)
{
    QString name = fileName(archivePath);
    const int cut = name.indexOf(QLatin1String(cutBefore));
    if (cut >= 0)
        name.truncate(cut);
    return characters(name, skipped, length);
}

bool writeAllAt0(int fd, const QByteArray &bytes)
{
    if (::ftruncate(fd, 0) != 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            done += n;
    }
    return true;
}

bool patchFile(const QString &path, QByteArray (*edit)(const QByteArray &, const QString &), const QString &value)
{
    // The file itself, not what a link under its name points to: an archive may hold links.
    const int fd = ::open(path.toUtf8().constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT; // nothing asks, nothing to change
    QFile file;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && file.open(fd, QIODevice::ReadOnly);
    // Bytes, not text: whatever encoding the installer is written in passes unchanged.
    const QByteArray before = ok ? file.readAll() : QByteArray();
    ok = ok && file.error() == QFileDevice::NoError;
    file.close();
    const QByteArray after = ok ? edit(before, value) : QByteArray();
    // Rewritten in place rather than replaced, so the file keeps its mode.
    if (ok && after != before)
        ok = writeAllAt0(fd, after);
    return ::close(fd) == 0 && ok;
}

} // namespace

QString databaseVersion(const QString &archivePath)
{
    return versionFrom(archivePath, ".linux", 9, 10);
}

QString melvarisVersion(const QString &archivePath)
{
    return versionFrom(archivePath, ".tar", 17, 11);
}

const Edition Editions[3] = {
    {QStringLiteral("tavrinel_linux"), tree::UpdateScriptSelv},
    {QStringLiteral("tavrinel_brek_linux"), tree::UpdateScriptBrek},
    {QStringLiteral("tavrinel_suvan_linux"), tree::UpdateScriptSuvan},
};

const Edition *firstUnpackedEdition(const QString &home)
{
    for (const Edition &e : Editions) {
        if (files::exists(e.folderIn(home)))
            return &e;
    }
    return nullptr;
}

QByteArray replaceFirstInEachLine(const QByteArray &text, const QByteArray &what, const QByteArray &with)
{
    // split() and join() give back the very same line ends, a missing last one included.
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &line : lines) {
        const int found = line.indexOf(what);
        if (found >= 0)
            line.replace(found, what.size(), with);
    }
    return lines.join('\n');
}

QByteArray answerDatabaseQuestions(const QByteArray &installer, const QString &password)
{
    // The choice first: the password, once written in, is never searched again.
    const QByteArray chosen = replaceFirstInEachLine(installer, "read set", "set=1");
    return replaceFirstInEachLine(chosen, "read -s password", "password=" + singleQuoted(password).toUtf8());
}

QByteArray dropInstanceQuestion(const QByteArray &installer)
{
    return replaceFirstInEachLine(installer, "read instname", QByteArray());
}

bool patchDatabaseInstaller(const QString &path, const QString &password)
{
    return patchFile(path, &answerDatabaseQuestions, password);
}

bool patchMelvarisInstaller(const QString &path)
{
    return patchFile(path, [](const QByteArray &text, const QString &) { return dropInstanceQuestion(text); },
                     QString());
}

bool moveEditionsHome(const QString &unpackFolder, const QString &home)
{
    for (const Edition &e : Editions) {
        switch (unpacked::settle(unpackFolder + QLatin1Char('/') + e.name)) {
        case unpacked::Settled::Done:
            if (!unpacked::moveFolder(unpackFolder, e.name, home))
                return false;
            break;
        case unpacked::Settled::Missing:
        case unpacked::Settled::Foreign: // a link or a file under that name is no edition folder
            break;
        case unpacked::Settled::Failed:
            return false;
        }
    }
    return true;
}

} // namespace updates

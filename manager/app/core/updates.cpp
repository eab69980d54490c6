#include "updates.h"
#include "fileops.h"
#include "settingstree.h"
#include "shellquote.h"

#include <QFile>
#include <QVector>
#include <sys/stat.h>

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

bool patchFile(const QString &path, QByteArray (*edit)(const QByteArray &, const QString &), const QString &value)
{
    // Bytes, not text: whatever encoding the installer is written in passes unchanged.
    if (!files::exists(path))
        return true; // nothing asks, nothing to change
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray before = file.readAll();
    file.close();
    const QByteArray after = edit(before, value);
    if (after == before)
        return true;
    // Rewritten in place rather than replaced, so the file keeps its mode.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(after) == after.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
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
    {"/home/tavrinel_linux/", tree::UpdateScriptSelv},
    {"/home/tavrinel_brek_linux/", tree::UpdateScriptBrek},
    {"/home/tavrinel_suvan_linux/", tree::UpdateScriptSuvan},
};

const Edition *firstUnpackedEdition()
{
    for (const Edition &e : Editions) {
        if (files::exists(QString::fromLatin1(e.folder)))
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

bool closeToOthers(const QString &folder)
{
    return ::chmod(folder.toUtf8().constData(), 0700) == 0;
}

} // namespace updates

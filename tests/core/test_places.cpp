// Root's work in folders others control, on this machine in a temporary folder: links met at
// every name an operation uses are never followed or written through, and what is moved
// into place arrives whole. (The same as another account, racing, runs in the sandbox host.)
#include "places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(path.toUtf8().constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool isLink(const QString &path)
{
    return QFileInfo(path).isSymLink();
}

} // namespace

class TestPlaces : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString target;  // the folder an operation works in
    QString outside; // what the links lead to: must stay as it is

    void decoy()
    {
        QVERIFY(QDir().mkpath(outside + "/inner"));
        write(outside + "/secret", "secret");
        QVERIFY(QFile::setPermissions(outside + "/secret", QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(::chmod(outside.toUtf8().constData(), 0700) == 0);
    }
    void decoyUntouched()
    {
        QCOMPARE(read(outside + "/secret"), QByteArray("secret"));
        QCOMPARE(modeOf(outside + "/secret"), mode_t(0600));
        QCOMPARE(modeOf(outside), mode_t(0700));
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList({"inner", "secret"}));
        QCOMPARE(QDir(outside + "/inner").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }
    places::Folder open(const QString &path)
    {
        std::optional<places::Folder> f = places::Folder::open(path);
        [&] { QVERIFY2(f.has_value(), qPrintable(path)); }();
        return f ? std::move(*f) : places::Folder();
    }

private slots:
    void init()
    {
        QVERIFY(tmp.isValid());
        target = tmp.path() + "/target";
        outside = tmp.path() + "/outside";
        QDir(target).removeRecursively();
        QDir(outside).removeRecursively();
        QVERIFY(QDir().mkpath(target));
        decoy();
    }

    // A fresh folder is made by the call itself: an entry of the name, a link above all,
    // refuses it and is left as it was.
    void freshFolderRefusesWhatIsThere_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a folder") << "link";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("folder") << "folder";
        QTest::newRow("file") << "file";
    }
    void freshFolderRefusesWhatIsThere()
    {
        QFETCH(QString, kind);
        const QString at = target + "/qvt_backup_x";
        if (kind == "link")
            QVERIFY(QFile::link(outside, at));
        else if (kind == "dangling")
            QVERIFY(QFile::link(outside + "/none", at));
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(at));
        else
            write(at, "x");
        places::Folder t = open(target);
        QVERIFY(t.has("qvt_backup_x"));
        QString why;
        QVERIFY(!t.makeFresh("qvt_backup_x", 0700, &why));
        QVERIFY2(why.contains("qvt_backup_x"), qPrintable(why));
        QVERIFY(!QFileInfo::exists(outside + "/none"));
        decoyUntouched();
    }

    void freshFolderAndSubfolderNeverThroughALink()
    {
        places::Folder t = open(target);
        std::optional<places::Folder> made = t.makeFresh("new", 0700);
        QVERIFY(made);
        QCOMPARE(modeOf(target + "/new"), mode_t(0700));
        QVERIFY(QFile::link(outside, target + "/link"));
        QVERIFY(!t.sub("link"));
        QVERIFY(t.sub("new"));
    }

    // Staging lies on the target's file system, every folder above it root's alone (or
    // sticky), and goes with all it holds.
    void stagingIsRootsAloneAndGoes()
    {
        places::Folder t = open(target);
        QString path;
        {
            std::optional<places::Staging> s = places::Staging::near(t, "test");
            QVERIFY(s);
            path = s->folder().path();
            QVERIFY2(QFileInfo(path).fileName().startsWith(".keldorn-test."), qPrintable(path));
            QCOMPARE(modeOf(path), mode_t(0700));
            struct stat ts, ss;
            QVERIFY(::stat(target.toUtf8().constData(), &ts) == 0 && ::stat(path.toUtf8().constData(), &ss) == 0);
            if (::geteuid() == 0) {
                QCOMPARE(ss.st_dev, ts.st_dev);
                for (QString p = QFileInfo(path).path(); ; p = QFileInfo(p).path()) {
                    struct stat st;
                    QVERIFY(::lstat(p.toUtf8().constData(), &st) == 0);
                    QVERIFY2(S_ISDIR(st.st_mode) && st.st_uid == 0, qPrintable(p));
                    QVERIFY2((st.st_mode & 022) == 0 || (st.st_mode & S_ISVTX), qPrintable(p));
                    if (p == "/")
                        break;
                }
            }
            QVERIFY(s->folder().makeFresh("inner", 0700));
            write(s->path("inner/file"), "x");
        }
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    }

    // Into place: never onto something that is there unless asked to replace it, and then
    // the entry itself is replaced, never written through.
    void moveNeverWritesThroughALink()
    {
        places::Folder t = open(target);
        std::optional<places::Staging> s = places::Staging::near(t, "test");
        QVERIFY(s);
        QVERIFY(s->folder().makeFresh("qvt_backup_x", 0700));
        write(s->path("qvt_backup_x/BASE.FBK"), "backup");
        QVERIFY(QFile::link(outside, target + "/qvt_backup_x"));
        QString why;
        QVERIFY(!places::moveInto(*s, "qvt_backup_x", t, "qvt_backup_x", false, &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(isLink(target + "/qvt_backup_x"));
        QVERIFY(QFile::remove(target + "/qvt_backup_x"));
        QVERIFY2(places::moveInto(*s, "qvt_backup_x", t, "qvt_backup_x", false, &why), qPrintable(why));
        QCOMPARE(read(target + "/qvt_backup_x/BASE.FBK"), QByteArray("backup"));

        // A restored database replaces the live file's entry; a link there goes, its target stays.
        write(s->path("BASE.FDB"), "restored");
        QVERIFY(QFile::link(outside + "/secret", target + "/BASE.FDB"));
        QVERIFY2(places::moveInto(*s, "BASE.FDB", t, "BASE.FDB", true, &why), qPrintable(why));
        QVERIFY(!isLink(target + "/BASE.FDB"));
        QCOMPARE(read(target + "/BASE.FDB"), QByteArray("restored"));
        decoyUntouched();
    }

    // Modes of a tree, never of what its links lead to.
    void chmodTreeLeavesLinkedPlacesAlone()
    {
        QVERIFY(QDir().mkpath(target + "/copy/sub"));
        write(target + "/copy/sub/f", "x");
        QVERIFY(QFile::link(outside, target + "/copy/to-folder"));
        QVERIFY(QFile::link(outside + "/secret", target + "/copy/sub/to-file"));
        places::Folder t = open(target);
        QVERIFY(places::chmodTree(t, "copy", 0777));
        QCOMPARE(modeOf(target + "/copy"), mode_t(0777));
        QCOMPARE(modeOf(target + "/copy/sub"), mode_t(0777));
        QCOMPARE(modeOf(target + "/copy/sub/f"), mode_t(0777));
        decoyUntouched();
        // A link given as the tree itself is not followed either.
        QVERIFY(QFile::link(outside, target + "/linked"));
        places::chmodTree(t, "linked", 0777);
        decoyUntouched();
    }

    // The log export: a copy with modes and times, merged into an earlier copy, where every
    // link that the folder's owner left in the way is replaced and never followed.
    void copyTreeMergesWithoutFollowingLinks()
    {
        const QString source = tmp.path() + "/logs";
        QDir(source).removeRecursively();
        QVERIFY(QDir().mkpath(source + "/old"));
        write(source + "/melvaris.log", "new log");
        write(source + "/old/error.log", "old error");
        QVERIFY(::chmod((source + "/melvaris.log").toUtf8().constData(), 0640) == 0);
        QVERIFY(QFile::link("melvaris.log", source + "/current"));
        struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
        QVERIFY(::utimensat(AT_FDCWD, (source + "/melvaris.log").toUtf8().constData(), times, 0) == 0);

        // An earlier copy, with what an account could have planted in it.
        QVERIFY(QDir().mkpath(target + "/logs"));
        write(target + "/logs/only-old.log", "kept");
        QVERIFY(QFile::link(outside + "/secret", target + "/logs/melvaris.log"));
        QVERIFY(QFile::link(outside, target + "/logs/old"));

        places::Folder t = open(target);
        QString why;
        QVERIFY2(places::copyTree(source, t, "logs", &why), qPrintable(why));
        QCOMPARE(read(target + "/logs/melvaris.log"), QByteArray("new log"));
        QVERIFY(!isLink(target + "/logs/melvaris.log"));
        QCOMPARE(modeOf(target + "/logs/melvaris.log"), mode_t(0640));
        QCOMPARE(QFileInfo(target + "/logs/melvaris.log").lastModified().toSecsSinceEpoch(), qint64(1700000000));
        QVERIFY(!isLink(target + "/logs/old"));
        QCOMPARE(read(target + "/logs/old/error.log"), QByteArray("old error"));
        QCOMPARE(QFile::symLinkTarget(target + "/logs/current"), target + "/logs/melvaris.log");
        QCOMPARE(read(target + "/logs/only-old.log"), QByteArray("kept"));
        decoyUntouched();
    }

    void copyTreeOverALinkNamedLikeTheCopy()
    {
        const QString source = tmp.path() + "/logs";
        QDir(source).removeRecursively();
        QVERIFY(QDir().mkpath(source));
        write(source + "/melvaris.log", "log");
        QVERIFY(QFile::link(outside, target + "/logs"));
        places::Folder t = open(target);
        QString why;
        QVERIFY2(places::copyTree(source, t, "logs", &why), qPrintable(why));
        QVERIFY(!isLink(target + "/logs"));
        QCOMPARE(read(target + "/logs/melvaris.log"), QByteArray("log"));
        decoyUntouched();
    }

    void missingSourceCopiesNothing()
    {
        places::Folder t = open(target);
        QString why;
        QVERIFY(!places::copyTree(tmp.path() + "/none", t, "logs", &why));
        QVERIFY(why.contains("none"));
        QVERIFY(!QFileInfo::exists(target + "/logs"));
    }

    void renameFreeKeepsWhatIsThere()
    {
        write(target + "/base.FBK", "lower");
        write(target + "/BASE.FBK", "upper");
        write(target + "/blob.FBK", "blob");
        places::Folder t = open(target);
        QVERIFY(!places::renameFree(t, "base.FBK", "BASE.FBK"));
        QCOMPARE(read(target + "/BASE.FBK"), QByteArray("upper"));
        QVERIFY(places::renameFree(t, "blob.FBK", "BLOB.FBK"));
        QCOMPARE(read(target + "/BLOB.FBK"), QByteArray("blob"));
    }

    void removeEmptyFolderOnly()
    {
        QVERIFY(QDir().mkpath(target + "/empty"));
        QVERIFY(QDir().mkpath(target + "/full"));
        write(target + "/full/x", "x");
        QVERIFY(QFile::link(outside, target + "/link"));
        places::Folder t = open(target);
        QVERIFY(places::removeEmptyFolder(t, "empty"));
        QVERIFY(!places::removeEmptyFolder(t, "full"));
        QVERIFY(!places::removeEmptyFolder(t, "link"));
        QVERIFY(QFileInfo::exists(target + "/full/x"));
        decoyUntouched();
    }
};

QTEST_MAIN(TestPlaces)
#include "test_places.moc"

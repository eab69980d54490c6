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

    // Another account's file is opened once, and only a regular file: a link, a pipe (which
    // would keep the open waiting) or a folder at the name is refused, saying what it is.
    void openRegularTakesOnlyARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said"); // empty: opened
        QTest::newRow("file") << "file" << "";
        QTest::newRow("link to a file") << "link" << "символическая ссылка";
        QTest::newRow("dangling link") << "dangling" << "символическая ссылка";
        QTest::newRow("named pipe") << "fifo" << "именованный канал";
        QTest::newRow("folder") << "folder" << "каталог";
        QTest::newRow("nothing") << "none" << "нет такого файла или каталога";
    }
    void openRegularTakesOnlyARegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        const QString at = target + "/BASE.FBK";
        if (kind == "file")
            write(at, "backup");
        else if (kind == "link")
            QVERIFY(QFile::link(outside + "/secret", at));
        else if (kind == "dangling")
            QVERIFY(QFile::link(outside + "/none", at));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(at.toUtf8().constData(), 0644), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(at));
        places::Folder t = open(target);
        QString why;
        for (const places::Fd &fd : {places::openRegular(t, "BASE.FBK", &why), places::openRegular(at, &why)}) {
            QCOMPARE(bool(fd), said.isEmpty());
            if (!fd) {
                QVERIFY2(why.contains(said) && why.contains(at), qPrintable(why));
                continue;
            }
            char buf[16] = {};
            QCOMPARE(::read(fd.get(), buf, sizeof buf), ssize_t(6)); // blocking reads again
            QCOMPARE(QByteArray(buf), QByteArray("backup"));
        }
        decoyUntouched();
    }

    // A new file is made by the call (O_EXCL), never through a link, root's alone; what root
    // made is removed again only while the name still holds it.
    void madeFileAndItsRemoval()
    {
        places::Folder t = open(target);
        QVERIFY(QFile::link(outside + "/secret", target + "/BASE.FBK"));
        QString why;
        QVERIFY(!t.makeFile("BASE.FBK", &why));
        QVERIFY2(why.contains(target + "/BASE.FBK"), qPrintable(why));
        places::Fd made = t.makeFile("BLOB.FBK");
        QVERIFY(made);
        QCOMPARE(modeOf(target + "/BLOB.FBK"), mode_t(0600));
        // Swapped meanwhile: the account's entry at the name stays.
        QVERIFY(QFile::rename(target + "/BLOB.FBK", target + "/away"));
        write(target + "/BLOB.FBK", "theirs");
        QVERIFY(!places::removeMade(t, "BLOB.FBK", made.get()));
        QCOMPARE(read(target + "/BLOB.FBK"), QByteArray("theirs"));
        QVERIFY(places::removeMade(t, "away", made.get()));
        QVERIFY(!QFileInfo::exists(target + "/away"));
        decoyUntouched();
    }

    // Whatever stands at the name a new file or folder is to be made at stays as it was, byte
    // for byte and the same file (a hard link to another file too: writing through it would
    // change that file); the call refuses and names the place.
    void freshEntryNeverReplacesWhatIsThere_data()
    {
        QTest::addColumn<QString>("call"); // makeFile, copyInto, makeFresh, renameFree
        QTest::addColumn<QString>("kind"); // what stands at the name
        for (const char *call : {"makeFile", "copyInto", "makeFresh", "renameFree"}) {
            for (const char *kind : {"file", "hard link", "folder"})
                QTest::addRow("%s over a %s", call, kind) << call << kind;
        }
    }
    void freshEntryNeverReplacesWhatIsThere()
    {
        QFETCH(QString, call);
        QFETCH(QString, kind);
        const QString at = target + "/BASE.FBK";
        if (kind == "file") {
            write(at, "planted");
        } else if (kind == "hard link") {
            write(tmp.path() + "/other", "planted");
            QCOMPARE(::link(QString(tmp.path() + "/other").toUtf8().constData(), at.toUtf8().constData()), 0);
        } else {
            QVERIFY(QDir().mkdir(at));
            write(at + "/inside", "planted");
        }
        QVERIFY(::chmod(at.toUtf8().constData(), 0640) == 0);
        struct stat before;
        QCOMPARE(::lstat(at.toUtf8().constData(), &before), 0);
        write(target + "/new.FBK", "new content");

        places::Folder t = open(target);
        QString why;
        bool made = false;
        if (call == "makeFile") {
            places::Fd fd = t.makeFile("BASE.FBK", &why);
            made = bool(fd);
            if (fd)
                QCOMPARE(::write(fd.get(), "new", 3), ssize_t(3));
        } else if (call == "copyInto") {
            places::Fd from = places::openRegular(t, "new.FBK");
            QVERIFY(from);
            made = places::copyInto(from.get(), t, "BASE.FBK", &why);
        } else if (call == "makeFresh") {
            made = t.makeFresh("BASE.FBK", 0700, &why).has_value();
        } else {
            made = places::renameFree(t, "new.FBK", "BASE.FBK");
            why = at; // it says nothing itself
        }
        QVERIFY2(!made, qPrintable(call + " replaced or wrote through the " + kind + " at " + at));
        QVERIFY2(why.contains(at), qPrintable(why));

        struct stat after;
        QCOMPARE(::lstat(at.toUtf8().constData(), &after), 0);
        QVERIFY2(after.st_ino == before.st_ino && after.st_mode == before.st_mode,
                 qPrintable("the " + kind + " at " + at + " was replaced by " + call));
        if (kind == "folder") {
            QCOMPARE(QDir(at).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList({"inside"}));
            QCOMPARE(read(at + "/inside"), QByteArray("planted"));
        } else {
            QVERIFY2(read(at) == "planted", qPrintable(call + " wrote through the " + kind + " at " + at + ": " + read(at)));
            QCOMPARE(after.st_size, before.st_size);
        }
        QCOMPARE(read(target + "/new.FBK"), QByteArray("new content"));
        decoyUntouched();
    }

    // Fresh names are random and the tries few: a folder that cannot be read ends them at once.
    void unusedNamesAreBounded()
    {
        places::Folder t = open(target);
        const std::optional<QString> a = places::unusedName(t, ".BASE.FDB.keldorn-");
        const std::optional<QString> b = places::unusedName(t, ".BASE.FDB.keldorn-");
        QVERIFY(a && b && *a != *b);
        QVERIFY(a->startsWith(".BASE.FDB.keldorn-") && a->size() > 20);
        QVERIFY(!QFileInfo::exists(target + "/" + *a));
        // A name too long for the file system is an error of its own, not a name that is taken.
        QString why;
        QVERIFY(!places::unusedName(t, QString(300, 'x'), &why));
        QVERIFY2(why.endsWith(QStringLiteral(": слишком длинное имя")), qPrintable(why));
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
        QVERIFY2(places::copyTree(source, t, "logs", 0, &why), qPrintable(why));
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
        QVERIFY2(places::copyTree(source, t, "logs", 0, &why), qPrintable(why));
        QVERIFY(!isLink(target + "/logs"));
        QCOMPARE(read(target + "/logs/melvaris.log"), QByteArray("log"));
        decoyUntouched();
    }

    void missingSourceCopiesNothing()
    {
        places::Folder t = open(target);
        QString why;
        QVERIFY(!places::copyTree(tmp.path() + "/none", t, "logs", 0777, &why));
        QVERIFY(why.contains("none"));
        QVERIFY(!QFileInfo::exists(target + "/logs"));
    }

    // A failed copy names the whole path that failed, in the source or in the copy, with the
    // system's reason in Russian, and says on which side it was.
    void copyTreeNamesTheWholePath_data()
    {
        QTest::addColumn<bool>("sourceThere");
        QTest::addColumn<QString>("failed"); // "@": the temporary folder
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("whileReading");
        QTest::newRow("no source") << false << "@/logs" << "нет такого файла или каталога" << true;
        QTest::newRow("a folder where a file goes")
            << true << "@/target/logs/old/error.log" << "является каталогом" << false;
    }
    void copyTreeNamesTheWholePath()
    {
        QFETCH(bool, sourceThere);
        QFETCH(QString, failed);
        QFETCH(QString, reason);
        QFETCH(bool, whileReading);
        const QString source = tmp.path() + "/logs";
        QDir(source).removeRecursively();
        if (sourceThere) {
            QVERIFY(QDir().mkpath(source + "/old"));
            write(source + "/old/error.log", "old error");
        }
        QVERIFY(QDir().mkpath(target + "/logs/old/error.log/inside"));
        places::Folder t = open(target);
        QString why;
        bool reading = !whileReading;
        QVERIFY(!places::copyTree(source, t, "logs", 0777, &why, &reading));
        QCOMPARE(why, failed.replace("@", tmp.path()) + ": " + reason);
        QCOMPARE(reading, whileReading);
    }

    // The export opens what it makes to everyone, and only that: an earlier copy's folder and
    // the account's own files in it keep their modes.
    void copyTreeOpensOnlyWhatItMade()
    {
        const QString source = tmp.path() + "/logs";
        QDir(source).removeRecursively();
        QVERIFY(QDir().mkpath(source + "/old"));
        write(source + "/melvaris.log", "log");
        write(source + "/old/error.log", "error");
        QVERIFY(::chmod((source + "/melvaris.log").toUtf8().constData(), 0640) == 0);
        QVERIFY(QDir().mkpath(target + "/logs"));
        QVERIFY(::chmod((target + "/logs").toUtf8().constData(), 0750) == 0);
        write(target + "/logs/private", "mine");
        QVERIFY(::chmod((target + "/logs/private").toUtf8().constData(), 0600) == 0);
        QVERIFY(::link((outside + "/secret").toUtf8().constData(), (target + "/logs/hard").toUtf8().constData()) == 0);

        places::Folder t = open(target);
        QString why;
        QVERIFY2(places::copyTree(source, t, "logs", 0777, &why), qPrintable(why));
        QCOMPARE(modeOf(target + "/logs/melvaris.log"), mode_t(0777));
        QCOMPARE(modeOf(target + "/logs/old"), mode_t(0777));
        QCOMPARE(modeOf(target + "/logs/old/error.log"), mode_t(0777));
        QCOMPARE(modeOf(target + "/logs"), mode_t(0750));
        QCOMPARE(modeOf(target + "/logs/private"), mode_t(0600));
        QCOMPARE(modeOf(target + "/logs/hard"), mode_t(0600));
        decoyUntouched();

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

/*
 * Tests the files:: helpers for writing, reading and checking files, all inside one temporary
 * folder. Each *_data slot lists rows, and its partner slot fetches one row per run, prepares a
 * file, calls a helper, then checks the bytes, the mode bits or the folder listing. The folder
 * lives as long as the test object, so files stay between slots. That is why the slots that reuse
 * a name remove or truncate it first.
 */
#include "fileops.h"
#include "text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

class TestFileOps : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Names go through Latin-1, so only ASCII names are passed here.
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    static QByteArray bytesOf(const QString &p)
    {
        QFile f(p);
        // If the open fails, readAll gives an empty array, so a missing file reads the same as an
        // empty one.
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    static int modeOf(const QString &p)
    {
        struct stat st;
        // lstat reports a link's own mode rather than its target's. The 07777 mask keeps the
        // permission, setuid, setgid and sticky bits and drops the file type. A missing path gives
        // -1.
        return ::lstat(p.toUtf8().constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }
    // Everything in the folder of the test, temporary files included.
    QStringList entries() const
    {
        // Hidden and System are included so that dot-named temporary files show up. Sorting makes
        // the comparisons independent of directory order.
        QStringList e = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        e.sort();
        return e;
    }

private slots:
    void writes_data()
    {
        QTest::addColumn<QString>("way");
        // The value column is UTF-16, and the written bytes are compared as UTF-8.
        QTest::addColumn<QByteArray>("before"); // empty: the file does not exist
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        // replace writes exactly the value and adds no line end, dropping the old "old\n".
        QTest::newRow("replace, no line end") << "replace" << QByteArray("old\n") << "05 минут"
                                              << QByteArray("05 минут");
        QTest::newRow("replace creates") << "replace" << QByteArray() << "1" << QByteArray("1");
        // line mode replaces the whole content with the value plus one "\n", so both old lines go.
        QTest::newRow("replace by a line") << "line" << QByteArray("a\nb\n") << "15.12.2026 10:00"
                                           << QByteArray("15.12.2026 10:00\n");
        QTest::newRow("append adds one line end") << "append" << QByteArray("x\n") << "Дата"
                                                  << QByteArray("x\nДата\n");
        QTest::newRow("append creates") << "append" << QByteArray() << "first" << QByteArray("first\n");
        // The value column is not used by empty.
        QTest::newRow("empty keeps the file") << "empty" << QByteArray("content") << QString()
                                              << QByteArray("");
        // Quotes, dollar, backtick, backslash and tab pass through unchanged, with nothing
        // escaped.
        QTest::newRow("value kept byte for byte") << "replace" << QByteArray() << " a\"$`\\' \t"
                                                  << QByteArray(" a\"$`\\' \t");
    }
    void writes()
    {
        QFETCH(QString, way);
        QFETCH(QByteArray, before);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        const QString p = path("w");
        // All rows share the name "w", so an empty before starts from no file at all.
        QFile::remove(p);
        if (!before.isEmpty()) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        bool ok = false;
        // Any way other than the first three falls through to files::empty.
        if (way == QLatin1String("replace"))
            ok = files::replace(p, value);
        else if (way == QLatin1String("line"))
            ok = files::replaceLine(p, value);
        else if (way == QLatin1String("append"))
            ok = files::append(p, value);
        else
            ok = files::empty(p);
        QVERIFY(ok);
        QCOMPARE(bytesOf(p), after);
    }

    void existingModeIsKept()
    {
        const QString p = path("mode");
        QVERIFY(files::replace(p, QStringLiteral("a")));
        QVERIFY(::chmod(p.toUtf8().constData(), 0600) == 0);
        // The 0644 applies only to a file that is created; the existing file keeps 0600 through
        // both replace and append.
        QVERIFY(files::replace(p, QStringLiteral("b"), 0644));
        QVERIFY(files::append(p, QStringLiteral("c")));
        struct stat st;
        QVERIFY(::stat(p.toUtf8().constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0600);
    }

    void exactModeForACreatedFile()
    {
        const mode_t old = ::umask(0002); // a umask that would leave the file group-writable
        const QString p = path("cron");
        // The result is stored and the umask restored before QVERIFY, because a failing QVERIFY
        // returns at once and would leave the umask changed.
        const bool ok = files::replaceLine(p, QStringLiteral("0 2 * * * root x"), 0644);
        ::umask(old);
        QVERIFY(ok);
        struct stat st;
        QVERIFY(::stat(p.toUtf8().constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0644);
    }

    // Written whole: the new content replaces the old, an existing file keeps its mode, a new
    // one gets the mode asked for (or the umask's), and no temporary file stays.
    void writeWhole_data()
    {
        QTest::addColumn<int>("existingMode"); // -1: no file yet
        QTest::addColumn<int>("newFileMode");
        QTest::addColumn<int>("mode");
        QTest::newRow("existing keeps its mode") << 0750 << 0700 << 0750;
        QTest::newRow("existing 0600, default asked") << 0600 << 0 << 0600;
        QTest::newRow("new gets the mode asked for") << -1 << 0700 << 0700;
        // newFileMode 0 means the default. With the umask 0027 set below, 0666 & ~0027 gives 0640.
        QTest::newRow("new, default: the umask's") << -1 << 0 << 0640;
    }
    void writeWhole()
    {
        QFETCH(int, existingMode);
        QFETCH(int, newFileMode);
        QFETCH(int, mode);
        const QString p = path("whole");
        QFile::remove(p);
        if (existingMode >= 0) {
            // The old content is longer than the new, so any leftover tail would show in the byte
            // comparison.
            QVERIFY(files::replace(p, QStringLiteral("old content, longer than the new\n")));
            QVERIFY(::chmod(p.toUtf8().constData(), mode_t(existingMode)) == 0);
        }
        // Taken before the write: afterwards only "whole" may have been added, so a stray
        // temporary file fails the listing comparison.
        const QStringList before = entries();
        const mode_t old = ::umask(0027);
        QString why;
        const bool ok = files::writeWhole(p, QByteArray("#!/bin/bash\nnew\n"), mode_t(newFileMode), &why);
        ::umask(old);
        QVERIFY2(ok, qPrintable(why));
        QCOMPARE(bytesOf(p), QByteArray("#!/bin/bash\nnew\n"));
        QCOMPARE(modeOf(p), mode);
        QStringList expected = before;
        if (!expected.contains(QStringLiteral("whole")))
            expected << QStringLiteral("whole");
        expected.sort();
        QCOMPARE(entries(), expected);
    }

    // A write that cannot finish (here: past the process's file size limit, as on a full disk)
    // leaves the old content and no temporary file, and says why.
    void writeWholeThatFailsChangesNothing()
    {
        const QString p = path("kept");
        QVERIFY(files::replace(p, QStringLiteral("0 2 * * * root /bin/true\n")));
        const QStringList before = entries();
        // Going past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Ignored, the
        // write fails with EFBIG instead.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &limit) == 0);
        // The soft limit drops to 1024 bytes and the hard limit is kept so the old limits can be
        // restored. The 4096 bytes written exceed it.
        const struct rlimit small = {1024, limit.rlim_max};
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        QString why;
        const bool ok = files::writeWhole(p, QByteArray(4096, 'x'), 0644, &why);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, previous);
        QVERIFY(!ok);
        QCOMPARE(text(why), text(QStringLiteral("файл слишком велик")));
        QCOMPARE(bytesOf(p), QByteArray("0 2 * * * root /bin/true\n"));
        QCOMPARE(entries(), before);

        // A missing parent folder gives the "no such file or directory" reason in Russian.
        QVERIFY(!files::writeWhole(path("no/such/folder"), QByteArray("x"), 0644, &why));
        QCOMPARE(text(why), text(QStringLiteral("нет такого файла или каталога")));
    }

    // A link at the path is replaced, never written through.
    void writeWholeReplacesALink()
    {
        const QString target = path("link-target");
        const QString p = path("link");
        QVERIFY(files::replace(target, QStringLiteral("someone else's")));
        QVERIFY(QFile::link(target, p));
        // writeWhole replaces the symbolic link itself, so the target keeps its bytes and the new
        // regular file gets the 0600 asked for.
        QVERIFY(files::writeWhole(p, QByteArray("mine"), 0600));
        QCOMPARE(bytesOf(target), QByteArray("someone else's"));
        QVERIFY(!QFileInfo(p).isSymLink());
        QCOMPARE(bytesOf(p), QByteArray("mine"));
        QCOMPARE(modeOf(p), 0600);
    }

    void writeIntoMissingFolderFails()
    {
        QVERIFY(!files::replace(path("no/such/folder"), QStringLiteral("x")));
        // A failed write leaves nothing behind at the path.
        QVERIFY(!files::exists(path("no/such/folder")));
    }

    void reads_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");

        QTest::newRow("whole keeps line ends") << QByteArray("a\nb\n") << "whole" << 0 << "a\nb\n";
        // n counts characters, not bytes.
        QTest::newRow("first 8 characters of 14 bytes") << QByteArray("05 минут") << "first" << 8
                                                        << "05 минут";
        QTest::newRow("first 8 of a longer value") << QByteArray("05 минутXYZ") << "first" << 8
                                                   << "05 минут";
        // An n larger than the file returns what is there.
        QTest::newRow("first 2 of a one-character file") << QByteArray("7") << "first" << 2 << "7";
        // An empty file still gives a value; only an unreadable file gives an empty optional.
        QTest::newRow("first character of an empty file") << QByteArray() << "first" << 1 << "";
        QTest::newRow("first 5 of the release") << QByteArray("1.8.2.8 (ufa)\n") << "first" << 5
                                                << "1.8.2";
        QTest::newRow("first line drops its end") << QByteArray("15.12.2026 10:00\n") << "line" << 0
                                                  << "15.12.2026 10:00";
        // Only "\n" ends the line, so a preceding "\r" stays in the result.
        QTest::newRow("first line keeps a CR") << QByteArray("3.25\r\nnext") << "line" << 0 << "3.25\r";
        QTest::newRow("first line without a line end") << QByteArray("time") << "line" << 0 << "time";
        QTest::newRow("no blank trimmed") << QByteArray("  x  ") << "whole" << 0 << "  x  ";
    }
    void reads()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, way);
        QFETCH(int, n);
        QFETCH(QString, expected);
        const QString p = path("r");
        {
            QFile f(p);
            // Truncate is needed because every row reuses the name "r".
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        }
        std::optional<QString> got;
        if (way == QLatin1String("whole"))
            got = files::readWhole(p);
        else if (way == QLatin1String("first"))
            got = files::readFirst(p, n);
        else
            got = files::readFirstLine(p);
        QVERIFY(got.has_value());
        QCOMPARE(*got, expected);
    }

    void unreadableIsReported()
    {
        QString why;
        QVERIFY(!files::readWhole(path("missing"), &why));
        QVERIFY(!why.isEmpty());
        // A folder path makes readFirst fail rather than return empty text.
        QVERIFY(!files::readFirst(dir.path(), 8, &why)); // a folder is no settings file
        QVERIFY(!files::readFirstLine(path("missing")));
    }

    void existsFollowsLinks()
    {
        const QString target = path("target");
        // An empty value still creates the file, empty.
        QVERIFY(files::replace(target, QString()));
        QVERIFY(QFile::link(target, path("good-link")));
        QVERIFY(QFile::link(path("nothing"), path("dead-link")));
        QVERIFY(files::exists(target));
        QVERIFY(files::exists(dir.path()));
        QVERIFY(files::exists(path("good-link")));
        // exists follows links, so a link to nothing counts as missing.
        QVERIFY(!files::exists(path("dead-link")));
        QVERIFY(!files::exists(path("nothing")));
    }
};

// The GUI-less main runs the tests under a QCoreApplication.
QTEST_GUILESS_MAIN(TestFileOps)
#include "test_fileops.moc"

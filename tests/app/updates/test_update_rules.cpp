/*
 * Checks the update rules that need no running service. These are the version strings cut from
 * archive names, the edits that replace installer questions with fixed answers, and what settling
 * an unpacked folder does to modes, owners and links. Each data slot feeds rows to the slot of the
 * same name through QFETCH. The filesystem tests build their trees in a QTemporaryDir, call into
 * updates and unpacked, and then read the result back through lstat. One test runs a patched
 * installer under bash, so the password's quoting is proved by the shell itself, and the owner
 * test is skipped unless the tests run as root.
 */
#include "commandrunner.h"
#include "unpacked.h"
#include "updates.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <iterator>
#include <unistd.h>

// Versions read from the archives' names, the edits that make the installers ask nothing, and
// what becomes of an archive's entries before anything of them runs.
class TestUpdateRules : public QObject {
    Q_OBJECT
private slots:
    void databaseVersion_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("version");
        QTest::newRow("as downloaded") << "/home/tavrinel_3.25.06.16.linux.zip" << "3.25.06.16";
        QTest::newRow("one-digit month") << "/home/tavrinel_3.25.6.16.linux.zip" << "3.25.6.16";
        // The prefix is a count, not a match, so without the underscore the digit 3 is dropped
        // with it.
        QTest::newRow("no separator") << "/home/tavrinel3.25.06.16.linux.zip" << ".25.06.16";
        QTest::newRow("no .linux") << "/home/tavrinel_3.25.06.16.zip" << "3.25.06.16";
        QTest::newRow("longer version cut to 10") << "/home/tavrinel_3.25.06.161.linux.zip" << "3.25.06.16";
        // Names with 9 or fewer characters before ".linux" give an empty version, never a negative
        // cut.
        QTest::newRow("9 characters") << "/home/tavrinel_.linux.zip" << "";
        QTest::newRow("8 characters") << "/home/tavrinel.linux.zip" << "";
        QTest::newRow("10 characters") << "/home/tavrinel_3.linux.zip" << "3";
        // Only the first ".linux" counts; a later one stays in the cut-off tail.
        QTest::newRow("cut at the first .linux") << "/home/tavrinel_3.25.linux.06.linux.zip" << "3.25";
        // Only the file name is searched, so a ".linux" in a folder name neither cuts the version
        // nor shifts the count.
        QTest::newRow(".linux in a folder name") << "/home/my.linux files/tavrinel_3.25.06.16.linux.zip"
                                                 << "3.25.06.16";
        // The Cyrillic product word plus its underscore is still 9 characters, so it is dropped
        // like the Latin one.
        QTest::newRow("cyrillic product word") << "/home/тавринел_3.25.06.16.linux.zip" << "3.25.06.16";
        // Counted in characters: a UTF-16 count would start one unit too early.
        QTest::newRow("character outside the BMP") << QString::fromUtf8("/home/tavrine\U0001F600_3.25.06.16.linux.zip")
                                                   << "3.25.06.16";
        // A bare file name with no folder part is accepted as well.
        QTest::newRow("no folder") << "tavrinel_3.25.06.16.linux.zip" << "3.25.06.16";
    }
    void databaseVersion()
    {
        QFETCH(QString, archive);
        QFETCH(QString, version);
        QCOMPARE(updates::databaseVersion(archive), version);
    }

    // The prefix here is 17 characters ("melvaris-install-"), the cut is at the first ".tar" and
    // at most 11 characters are kept.
    void melvarisVersion_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("version");
        QTest::newRow("as downloaded") << "/home/melvaris-install-1.25.06.16.tar.bz2" << "1.25.06.16";
        // Eleven characters fit exactly; a twelfth is dropped in the next row.
        QTest::newRow("11 characters") << "/home/melvaris-install-1.25.06.161.tar.bz2" << "1.25.06.161";
        QTest::newRow("12 characters cut to 11") << "/home/melvaris-install-1.25.06.1612.tar.bz2" << "1.25.06.161";
        QTest::newRow("short version") << "/home/melvaris-install-1.2.3.tar.bz2" << "1.2.3";
        // Nothing between the prefix and ".tar" gives an empty version. So does a name shorter
        // than the prefix, as in the next row.
        QTest::newRow("17 characters") << "/home/melvaris-install-.tar.bz2" << "";
        QTest::newRow("16 characters") << "/home/melvaris-install.tar.bz2" << "";
        // Without ".tar", only the limit applies: "1.25.06.16.bz2" keeps "1.25.06.16." with its
        // trailing dot.
        QTest::newRow("no .tar") << "/home/melvaris-install-1.25.06.16.bz2" << "1.25.06.16.";
        // As with the database archive, a ".tar" in a folder name is not taken as the cut.
        QTest::newRow(".tar in a folder name") << "/home/a.tar b/melvaris-install-1.25.06.16.tar.bz2" << "1.25.06.16";
    }
    void melvarisVersion()
    {
        QFETCH(QString, archive);
        QFETCH(QString, version);
        QCOMPARE(updates::melvarisVersion(archive), version);
    }

    // On each line, the first "read set" becomes "set=1" and the first "read -s password" becomes
    // an assignment of the single-quoted password. Everything else is copied byte for byte, line
    // ends included, and other forms of read are not touched.
    void databaseAnswers_data()
    {
        QTest::addColumn<QByteArray>("installer");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("patched");
        QTest::newRow("both questions") << QByteArray("echo 1\nread set\nread -s password\n") << "pw"
                                        << QByteArray("echo 1\nset=1\npassword='pw'\n");
        // Only the first occurrence on a line is replaced; a second one on the same line stays as
        // written.
        QTest::newRow("twice on a line: only the first")
            << QByteArray("read set; read set\nread -s password; read -s password\n") << "pw"
            << QByteArray("set=1; read set\npassword='pw'; read -s password\n");
        // The match is on plain text, not whole words, so "read settings" turns into "set=1tings".
        QTest::newRow("beginning a longer word") << QByteArray("  read settings || exit\n") << "pw"
                                                 << QByteArray("  set=1tings || exit\n");
        QTest::newRow("every line") << QByteArray("read set\nread set\n") << "pw" << QByteArray("set=1\nset=1\n");
        // A last line without a line end is still patched, and no line end is added.
        QTest::newRow("no last line end") << QByteArray("echo\nread -s password") << "pw"
                                          << QByteArray("echo\npassword='pw'");
        QTest::newRow("CRLF kept") << QByteArray("read set\r\n") << "pw" << QByteArray("set=1\r\n");
        QTest::newRow("nothing asked") << QByteArray("read -p x set\nread password\n") << "pw"
                                       << QByteArray("read -p x set\nread password\n");
        QTest::newRow("empty") << QByteArray() << "pw" << QByteArray();
        // Each single quote in the password ends the quoted text, adds an escaped quote and
        // reopens it: a'b becomes 'a'\''b'.
        QTest::newRow("quote in the password") << QByteArray("read -s password\n") << "a'b"
                                               << QByteArray("password='a'\\''b'\n");
        // The choice is patched first, so a password holding its question is left alone.
        QTest::newRow("password holding the questions") << QByteArray("read -s password\n")
                                                        << "read set\nread -s password"
                                                        << QByteArray("password='read set\nread -s password'\n");
        // The bytes around the question are copied unchanged, while the password is written in its
        // UTF-8 bytes.
        QTest::newRow("other encodings pass") << QByteArray("\xcf\xe0\xf0\xee\xeb\xfc: read -s password\n") << "Ж"
                                              << QByteArray("\xcf\xe0\xf0\xee\xeb\xfc: password='\xd0\x96'\n");
    }
    void databaseAnswers()
    {
        QFETCH(QByteArray, installer);
        QFETCH(QString, password);
        QFETCH(QByteArray, patched);
        QCOMPARE(updates::answerDatabaseQuestions(installer, password), patched);
    }

    // The first "read instname" on each line is removed, leaving the rest of the line as it was,
    // so the installer asks nothing when it runs.
    void instanceQuestion_data()
    {
        QTest::addColumn<QByteArray>("installer");
        QTest::addColumn<QByteArray>("patched");
        QTest::newRow("own line") << QByteArray("echo a\nread instname\necho b\n") << QByteArray("echo a\n\necho b\n");
        // Only the first occurrence is removed: the leading blanks and the second question remain.
        QTest::newRow("twice on a line") << QByteArray("  read instname; read instname\n")
                                         << QByteArray("  ; read instname\n");
        // As with the database questions, the match ignores word ends: "read instnames" leaves
        // "s".
        QTest::newRow("longer word") << QByteArray("read instnames\n") << QByteArray("s\n");
        QTest::newRow("asked otherwise") << QByteArray("read -p name instname\n") << QByteArray("read -p name instname\n");
    }
    void instanceQuestion()
    {
        QFETCH(QByteArray, installer);
        QFETCH(QByteArray, patched);
        QCOMPARE(updates::dropInstanceQuestion(installer), patched);
    }

    // What the shell that runs the patched installer reads back: the password, unchanged.
    void passwordThroughTheShell_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "plumbrock";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << " two  blanks ";
        QTest::newRow("quotes") << "it's \"quoted\" '' \"";
        QTest::newRow("sed specials") << "a/b&c\\1\\\\d|e";
        QTest::newRow("shell specials") << "$HOME ${PATH} $(id) `id` ; & | < > * ? [a] ~ # !";
        QTest::newRow("line break") << "first\nsecond";
        QTest::newRow("cyrillic") << "Пароль Ёж №5";
        QTest::newRow("questions inside") << "read set read -s password";
    }
    // A minimal installer asks both questions and prints "$set|$password". After patching, bash
    // runs it, and the output must be "1|" followed by the password exactly as given.
    void passwordThroughTheShell()
    {
        QFETCH(QString, password);
        QTemporaryDir dir;
        const QString installer = dir.filePath(QStringLiteral("install_server.sh"));
        QFile f(installer);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/bash\nread set\nread -s password\nprintf '%s|%s' \"$set\" \"$password\"\n");
        f.close();
        // The file is patched in place, so the run below executes the edited text.
        QVERIFY(updates::patchDatabaseInstaller(installer, password));
        SystemRunner runner;
        // The script is given empty input, so any read left in place would get end of input and an
        // empty value, and the comparison would fail.
        const QByteArray noInput;
        const Outcome o = runner.runIntoLog({QStringLiteral("bash"), {installer}}, dir.filePath(QStringLiteral("out")),
                                            &noInput);
        QVERIFY(o.ok());
        // printf adds no line end, so the whole output can be compared as is.
        QCOMPARE(QString::fromUtf8(o.output), QStringLiteral("1|") + password);
    }

    // Patching rewrites the content but keeps the file's mode. Patching a file that is not there
    // succeeds without creating it.
    void patchKeepsModeAndMissingFileIsLeft()
    {
        QTemporaryDir dir;
        const QString installer = dir.filePath(QStringLiteral("melvaris-install.sh"));
        QFile f(installer);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("read instname\n");
        f.close();
        // 0750 differs from any default mode a new file gets, so a rewrite that lost the mode
        // would show here.
        QCOMPARE(::chmod(installer.toUtf8().constData(), 0750), 0);
        QVERIFY(updates::patchMelvarisInstaller(installer));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The only line was the instance question, so just its line end is left.
        QCOMPARE(f.readAll(), QByteArray("\n"));
        struct stat st;
        QCOMPARE(::stat(installer.toUtf8().constData(), &st), 0);
        // The mask keeps the permission and special bits and drops the file-type bits that st_mode
        // also holds.
        QCOMPARE(st.st_mode & 07777, mode_t(0750));

        // This name does not exist in the folder. Patching it returns true and must leave it
        // absent.
        const QString missing = dir.filePath(QStringLiteral("install_server.sh"));
        QVERIFY(updates::patchDatabaseInstaller(missing, QStringLiteral("pw")));
        QVERIFY(!QFile::exists(missing));
    }

    // An installer that is a link is not edited through it: the file it points to stays.
    void patchNeverWritesThroughALink()
    {
        QTemporaryDir dir;
        const QString outside = dir.filePath(QStringLiteral("outside.sh"));
        writeFile(outside, "read set\nread -s password\nread instname\n");
        const QString installer = dir.filePath(QStringLiteral("install_server.sh"));
        QVERIFY(QFile::link(outside, installer));
        // Both patchers return false for a symbolic link instead of editing the file behind it.
        QVERIFY(!updates::patchDatabaseInstaller(installer, QStringLiteral("pw")));
        QVERIFY(!updates::patchMelvarisInstaller(installer));
        QCOMPARE(readFile(outside), QByteArray("read set\nread -s password\nread instname\n"));
    }

    // What an archive may give its entries, and what is left of it: nothing others can
    // write, no set-ID bit, the folder itself for its owner alone. Links are not followed.
    void settleTakesBackWhatTheArchiveGave()
    {
        // One entry of the laid tree: laid is the mode set before settling, settled is the mode
        // expected after it.
        struct Entry {
            const char *path; // below the folder; "." is the folder itself
            bool folder;
            mode_t laid;
            mode_t settled;
        };
        // The rows give the rule: the top folder becomes 0700, write for group and others is taken
        // away (0777→0755, 0664→0644), set-user-ID and set-group-ID are dropped (04777→0755), and
        // the sticky bit of a folder is kept (01777→01755). Modes with nothing to take away stay
        // the same, as 0600 and 0444 show.
        const Entry entries[] = {
            {".", true, 0755, 0700},
            {"open", true, 0777, 0755},
            {"open/installer.sh", false, 0777, 0755},
            {"open/deep", true, 0777, 0755},
            {"open/deep/group.txt", false, 0664, 0644},
            {"setuid", false, 04777, 0755},
            {"setgid", false, 02755, 0755},
            {"sticky", true, 01777, 01755},
            {"private", false, 0600, 0600},
            {"read only", false, 0444, 0444},
        };
        QTemporaryDir dir;
        const QString top = dir.filePath(QStringLiteral("unpacked"));
        // Joins the top folder with a relative entry path; for "." this gives "top/.", which names
        // the top folder itself.
        const auto at = [&](const char *path) { return top + QLatin1Char('/') + QLatin1String(path); };
        // Parents come before their children in the table, so each folder exists before anything
        // is written into it.
        for (const Entry &e : entries) {
            if (e.folder)
                QVERIFY(QDir().mkpath(at(e.path)));
            else
                writeFile(at(e.path), "x\n");
        }
        // From the deepest up, so that every folder can still be entered while laid.
        for (int i = int(std::size(entries)) - 1; i >= 0; --i)
            QCOMPARE(::chmod(at(entries[i].path).toUtf8().constData(), entries[i].laid), 0);
        // A file outside the tree, open to everyone and reached through a link inside it. Settling
        // must change neither its mode nor the link's target.
        const QString outside = dir.filePath(QStringLiteral("outside"));
        writeFile(outside, "outside\n");
        QCOMPARE(::chmod(outside.toUtf8().constData(), 0666), 0);
        QVERIFY(QFile::link(outside, at("open/link")));
        // A named pipe inside the tree is expected to end at 0644, by the same rule as a file.
        QCOMPARE(::mkfifo(at("open/pipe").toUtf8().constData(), 0666), 0);

        // The top folder may be named with a trailing slash.
        QCOMPARE(unpacked::settle(top + QLatin1Char('/')), unpacked::Settled::Done);
        // Pairing the path with its mode makes a failing comparison name the entry.
        for (const Entry &e : entries)
            QCOMPARE(qMakePair(QString::fromLatin1(e.path), modeOf(at(e.path))),
                     qMakePair(QString::fromLatin1(e.path), e.settled));
        QCOMPARE(modeOf(at("open/pipe")), mode_t(0644));
        QCOMPARE(modeOf(outside), mode_t(0666));
        QCOMPARE(QFile::symLinkTarget(at("open/link")), outside);
    }

    // Entries of another account become root's; the folder itself must already be.
    void settleOwners()
    {
        // chown to another account works only for root, so other users skip this test.
        if (::geteuid() != 0)
            QSKIP("changing owners needs root");
        QTemporaryDir dir;
        const QString top = dir.filePath(QStringLiteral("unpacked"));
        QVERIFY(QDir().mkpath(top + QStringLiteral("/theirs")));
        writeFile(top + QStringLiteral("/theirs/file"), "x\n");
        // uid and gid 1500 stand for any account other than root; both the file and its folder are
        // handed to it.
        QCOMPARE(::chown((top + QStringLiteral("/theirs/file")).toUtf8().constData(), 1500, 1500), 0);
        QCOMPARE(::chown((top + QStringLiteral("/theirs")).toUtf8().constData(), 1500, 1500), 0);
        QCOMPARE(unpacked::settle(top), unpacked::Settled::Done);
        // lstat checks the entries themselves, and both user and group must have become root's
        // (0).
        for (const char *entry : {"/theirs", "/theirs/file"}) {
            struct stat st;
            QCOMPARE(::lstat((top + QLatin1String(entry)).toUtf8().constData(), &st), 0);
            QCOMPARE(st.st_uid, uid_t(0));
            QCOMPARE(st.st_gid, gid_t(0));
        }

        // Now the top folder belongs to the other account. settle must answer Foreign and leave
        // its 0777 mode untouched, so it checks the owner before changing anything.
        QCOMPARE(::chown(top.toUtf8().constData(), 1500, 1500), 0);
        QCOMPARE(::chmod(top.toUtf8().constData(), 0777), 0);
        QCOMPARE(unpacked::settle(top), unpacked::Settled::Foreign);
        QCOMPARE(modeOf(top), mode_t(0777));
    }

    // What is not a real folder of root's is refused and left exactly as it is.
    void settleRefuses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("trailingSlash");
        // The expected result is kept as an int, so the data column needs no metatype for the
        // enum.
        QTest::addColumn<int>("settled");
        QTest::newRow("missing") << "missing" << true << int(unpacked::Settled::Missing);
        QTest::newRow("link to a folder") << "link" << false << int(unpacked::Settled::Foreign);
        // With the slash, path lookup would go through the link to the folder behind it; the
        // result must still be Foreign.
        QTest::newRow("link to a folder, named with a slash") << "link" << true << int(unpacked::Settled::Foreign);
        QTest::newRow("file") << "file" << true << int(unpacked::Settled::Foreign);
    }
    void settleRefuses()
    {
        QFETCH(QString, kind);
        QFETCH(bool, trailingSlash);
        QFETCH(int, settled);
        QTemporaryDir dir;
        // The decoy and its file are opened to 0777. If settle followed the link, they would lose
        // write for others, and the checks at the end would fail.
        const QString decoy = dir.filePath(QStringLiteral("decoy"));
        QVERIFY(QDir().mkpath(decoy));
        writeFile(decoy + QStringLiteral("/open"), "x\n");
        QCOMPARE(::chmod((decoy + QStringLiteral("/open")).toUtf8().constData(), 0777), 0);
        QCOMPARE(::chmod(decoy.toUtf8().constData(), 0777), 0);
        // For the "missing" row, nothing is created at this name.
        const QString scratch = dir.filePath(QStringLiteral("ZQ"));
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(decoy, scratch));
        else if (kind == QLatin1String("file"))
            writeFile(scratch, "x\n");
        QCOMPARE(int(unpacked::settle(scratch + (trailingSlash ? QStringLiteral("/") : QString()))), settled);
        QCOMPARE(modeOf(decoy), mode_t(0777));
        QCOMPARE(modeOf(decoy + QStringLiteral("/open")), mode_t(0777));
    }

    // makePrivateFolder creates a uniquely named folder for its owner alone in the given parent,
    // with or without a trailing slash. It returns an empty string when the parent does not exist.
    void privateFolders()
    {
        QTemporaryDir dir;
        const QString first = unpacked::makePrivateFolder(dir.path() + QLatin1Char('/'));
        const QString second = unpacked::makePrivateFolder(dir.path());
        QVERIFY2(first.startsWith(dir.path() + QStringLiteral("/.keldorn-unzip.")), qPrintable(first));
        // sizeof counts the closing NUL, hence the minus one. The suffix is 22 characters, so a
        // parent "/tmp/abc" (8) gives a 30-character path: six characters stand in for the XXXXXX.
        QCOMPARE(first.size(), dir.path().size() + int(sizeof("/.keldorn-unzip.XXXXXX")) - 1);
        // Two calls in the same parent give different folders.
        QVERIFY(second != first);
        for (const QString &f : {first, second}) {
            QVERIFY(QFileInfo(f).isDir());
            QCOMPARE(modeOf(f), mode_t(0700));
        }
        QCOMPARE(unpacked::makePrivateFolder(dir.filePath(QStringLiteral("missing"))), QString());
    }

    // Only real edition folders come out, for root alone, each replacing a leftover of its
    // name; whatever else the archive held stays where it was unpacked.
    void editionsMovedHome()
    {
        // Only a real folder with an edition name moves home and ends at 0700. A file or link with
        // such a name stays in the unpack folder. A leftover of the same name at home is moved
        // aside into the unpack folder as ".replaced.<name>" rather than merged.
        QTemporaryDir dir;
        const QString unpackFolder = dir.filePath(QStringLiteral("unpacked"));
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        writeFile(unpackFolder + QStringLiteral("/tavrinel_linux/install_server.sh"), "new\n");
        // Opened to 0777 so that the 0700 found at home shows the mode was reset on the way.
        QCOMPARE(::chmod((unpackFolder + QStringLiteral("/tavrinel_linux")).toUtf8().constData(), 0777), 0);
        writeFile(unpackFolder + QStringLiteral("/tavrinel_brek_linux"), "a file, not a folder\n");
        // A link with an edition name that points outside. The empty check on elsewhere at the end
        // shows it was neither moved nor followed.
        QVERIFY(QFile::link(elsewhere, unpackFolder + QStringLiteral("/tavrinel_suvan_linux")));
        writeFile(unpackFolder + QStringLiteral("/readme.txt"), "readme\n");
        // A stale file in a folder of the same name at home. It must not survive into the new
        // folder, which then holds only install_server.sh.
        writeFile(home + QStringLiteral("/tavrinel_linux/stale.txt"), "left by an interrupted update\n");

        QVERIFY(updates::moveEditionsHome(unpackFolder, home));
        // Home holds the moved folder and nothing else.
        QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList {QStringLiteral("tavrinel_linux")});
        QCOMPARE(QDir(home + QStringLiteral("/tavrinel_linux")).entryList(QDir::Files),
                 QStringList {QStringLiteral("install_server.sh")});
        QCOMPARE(modeOf(home + QStringLiteral("/tavrinel_linux")), mode_t(0700));
        // The replaced leftover now sits in the unpack folder beside the entries that were not
        // editions.
        QCOMPARE(QDir(unpackFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
                 (QStringList {QStringLiteral(".replaced.tavrinel_linux"), QStringLiteral("readme.txt"),
                               QStringLiteral("tavrinel_brek_linux"), QStringLiteral("tavrinel_suvan_linux")}));
        QVERIFY(QDir(elsewhere).isEmpty());

        // Nothing of an edition: nothing moves, and that is no failure.
        QVERIFY(updates::moveEditionsHome(elsewhere, home));
    }

private:
    // QVERIFY and QCOMPARE here return only from this helper. The calling test is marked failed
    // but goes on.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
    }
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        // A marker instead of an empty array, so a failed read shows plainly in a comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    // lstat reports a link as itself, not its target. mode_t(-1) for a missing path never equals
    // an expected mode.
    static mode_t modeOf(const QString &path)
    {
        struct stat st;
        return ::lstat(path.toUtf8().constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    }
};

// Builds a main with a core application only, since no widgets are used here.
QTEST_GUILESS_MAIN(TestUpdateRules)
#include "test_update_rules.moc"

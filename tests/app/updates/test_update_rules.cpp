#include "commandrunner.h"
#include "updates.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

// Versions read from the archives' names and the edits that make the installers ask nothing.
class TestUpdateRules : public QObject {
    Q_OBJECT
private slots:
    void databaseVersion_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("version");
        QTest::newRow("as downloaded") << "/home/tavrinel_3.25.06.16.linux.zip" << "3.25.06.16";
        QTest::newRow("one-digit month") << "/home/tavrinel_3.25.6.16.linux.zip" << "3.25.6.16";
        QTest::newRow("no separator") << "/home/tavrinel3.25.06.16.linux.zip" << ".25.06.16";
        QTest::newRow("no .linux") << "/home/tavrinel_3.25.06.16.zip" << "3.25.06.16";
        QTest::newRow("longer version cut to 10") << "/home/tavrinel_3.25.06.161.linux.zip" << "3.25.06.16";
        QTest::newRow("9 characters") << "/home/tavrinel_.linux.zip" << "";
        QTest::newRow("8 characters") << "/home/tavrinel.linux.zip" << "";
        QTest::newRow("10 characters") << "/home/tavrinel_3.linux.zip" << "3";
        QTest::newRow("cut at the first .linux") << "/home/tavrinel_3.25.linux.06.linux.zip" << "3.25";
        QTest::newRow(".linux in a folder name") << "/home/my.linux files/tavrinel_3.25.06.16.linux.zip"
                                                 << "3.25.06.16";
        QTest::newRow("cyrillic product word") << "/home/тавринел_3.25.06.16.linux.zip" << "3.25.06.16";
        // Counted in characters: a UTF-16 count would start one unit too early.
        QTest::newRow("character outside the BMP") << QString::fromUtf8("/home/tavrine\U0001F600_3.25.06.16.linux.zip")
                                                   << "3.25.06.16";
        QTest::newRow("no folder") << "tavrinel_3.25.06.16.linux.zip" << "3.25.06.16";
    }
    void databaseVersion()
    {
        QFETCH(QString, archive);
        QFETCH(QString, version);
        QCOMPARE(updates::databaseVersion(archive), version);
    }

    void melvarisVersion_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("version");
        QTest::newRow("as downloaded") << "/home/melvaris-install-1.25.06.16.tar.bz2" << "1.25.06.16";
        QTest::newRow("11 characters") << "/home/melvaris-install-1.25.06.161.tar.bz2" << "1.25.06.161";
        QTest::newRow("12 characters cut to 11") << "/home/melvaris-install-1.25.06.1612.tar.bz2" << "1.25.06.161";
        QTest::newRow("short version") << "/home/melvaris-install-1.2.3.tar.bz2" << "1.2.3";
        QTest::newRow("17 characters") << "/home/melvaris-install-.tar.bz2" << "";
        QTest::newRow("16 characters") << "/home/melvaris-install.tar.bz2" << "";
        QTest::newRow("no .tar") << "/home/melvaris-install-1.25.06.16.bz2" << "1.25.06.16.";
        QTest::newRow(".tar in a folder name") << "/home/a.tar b/melvaris-install-1.25.06.16.tar.bz2" << "1.25.06.16";
    }
    void melvarisVersion()
    {
        QFETCH(QString, archive);
        QFETCH(QString, version);
        QCOMPARE(updates::melvarisVersion(archive), version);
    }

    void databaseAnswers_data()
    {
        QTest::addColumn<QByteArray>("installer");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("patched");
        QTest::newRow("both questions") << QByteArray("echo 1\nread set\nread -s password\n") << "pw"
                                        << QByteArray("echo 1\nset=1\npassword='pw'\n");
        QTest::newRow("twice on a line: only the first")
            << QByteArray("read set; read set\nread -s password; read -s password\n") << "pw"
            << QByteArray("set=1; read set\npassword='pw'; read -s password\n");
        QTest::newRow("beginning a longer word") << QByteArray("  read settings || exit\n") << "pw"
                                                 << QByteArray("  set=1tings || exit\n");
        QTest::newRow("every line") << QByteArray("read set\nread set\n") << "pw" << QByteArray("set=1\nset=1\n");
        QTest::newRow("no last line end") << QByteArray("echo\nread -s password") << "pw"
                                          << QByteArray("echo\npassword='pw'");
        QTest::newRow("CRLF kept") << QByteArray("read set\r\n") << "pw" << QByteArray("set=1\r\n");
        QTest::newRow("nothing asked") << QByteArray("read -p x set\nread password\n") << "pw"
                                       << QByteArray("read -p x set\nread password\n");
        QTest::newRow("empty") << QByteArray() << "pw" << QByteArray();
        QTest::newRow("quote in the password") << QByteArray("read -s password\n") << "a'b"
                                               << QByteArray("password='a'\\''b'\n");
        // The choice is patched first, so a password holding its question is left alone.
        QTest::newRow("password holding the questions") << QByteArray("read -s password\n")
                                                        << "read set\nread -s password"
                                                        << QByteArray("password='read set\nread -s password'\n");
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

    void instanceQuestion_data()
    {
        QTest::addColumn<QByteArray>("installer");
        QTest::addColumn<QByteArray>("patched");
        QTest::newRow("own line") << QByteArray("echo a\nread instname\necho b\n") << QByteArray("echo a\n\necho b\n");
        QTest::newRow("twice on a line") << QByteArray("  read instname; read instname\n")
                                         << QByteArray("  ; read instname\n");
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
    void passwordThroughTheShell()
    {
        QFETCH(QString, password);
        QTemporaryDir dir;
        const QString installer = dir.filePath(QStringLiteral("install_server.sh"));
        QFile f(installer);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/bash\nread set\nread -s password\nprintf '%s|%s' \"$set\" \"$password\"\n");
        f.close();
        QVERIFY(updates::patchDatabaseInstaller(installer, password));
        SystemRunner runner;
        const QByteArray noInput;
        const Outcome o = runner.runIntoLog({QStringLiteral("bash"), {installer}}, dir.filePath(QStringLiteral("out")),
                                            &noInput);
        QVERIFY(o.ok());
        QCOMPARE(QString::fromUtf8(o.output), QStringLiteral("1|") + password);
    }

    void patchKeepsModeAndMissingFileIsLeft()
    {
        QTemporaryDir dir;
        const QString installer = dir.filePath(QStringLiteral("melvaris-install.sh"));
        QFile f(installer);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("read instname\n");
        f.close();
        QCOMPARE(::chmod(installer.toUtf8().constData(), 0750), 0);
        QVERIFY(updates::patchMelvarisInstaller(installer));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("\n"));
        struct stat st;
        QCOMPARE(::stat(installer.toUtf8().constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0750));

        const QString missing = dir.filePath(QStringLiteral("install_server.sh"));
        QVERIFY(updates::patchDatabaseInstaller(missing, QStringLiteral("pw")));
        QVERIFY(!QFile::exists(missing));
    }

    void closeToOthers()
    {
        QTemporaryDir dir;
        QVERIFY(updates::closeToOthers(dir.path()));
        struct stat st;
        QCOMPARE(::stat(dir.path().toUtf8().constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
    }
};

QTEST_GUILESS_MAIN(TestUpdateRules)
#include "test_update_rules.moc"

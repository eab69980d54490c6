// The self-update's rules without a network: the version as compared, the addresses, the
// redirects followed, the package that may be installed and dpkg's word on what is.
#include "selfupdate.h"

#include <QtTest>

// Each X_data slot adds named columns and rows and the X slot of the same name runs once per row;
// QFETCH reads that row's values, so the name and type must match the addColumn call.
class TestSelfUpdateRules : public QObject {
    Q_OBJECT
private slots:
    void versionOf_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("version");
        QTest::newRow("plain") << "3.25.6.16" << "3.25.6.16";
        QTest::newRow("line end") << "3.25.6.16\n" << "3.25.6.16";
        QTest::newRow("line feeds at both ends") << "\n\n3.25.6.16\n\n" << "3.25.6.16";
        QTest::newRow("first line only") << "3.25.6.17\nchanges: many\n" << "3.25.6.17";
        QTest::newRow("carriage return counts") << "3.25.6.17\r\n" << "3.25.6.17\r";
        QTest::newRow("blanks count") << " 3.25.6.17 \n" << " 3.25.6.17 ";
        QTest::newRow("tab counts") << "3.25.6.17\t" << "3.25.6.17\t";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("only line feeds") << "\n\n" << "";
        QTest::newRow("cyrillic") << "3.26 бета\n" << "3.26 бета";
    }
    void versionOf()
    {
        QFETCH(QString, content);
        QFETCH(QString, version);
        // The result of versionOf is compared whole against the expected column, so any trailing
        // character counts.
        QCOMPARE(selfupdate::versionOf(content), version);
    }

    // Text comparison: what differs in any way is another version.
    void comparedAsText()
    {
        const QString installed = selfupdate::versionOf(QStringLiteral("3.25.6.16"));
        QCOMPARE(selfupdate::versionOf(QStringLiteral("3.25.6.16\n")), installed);
        QVERIFY(selfupdate::versionOf(QStringLiteral("3.25.6.16\r\n")) != installed);
        QVERIFY(selfupdate::versionOf(QStringLiteral("3.25.06.16\n")) != installed);
        QVERIFY(selfupdate::versionOf(QStringLiteral("3.0\n")) != installed);
    }

    void address_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("address"); // empty: no address
        QTest::newRow("root") << "update.tavrinel.ru" << "/" << "https://update.tavrinel.ru/";
        QTest::newRow("version file") << "update.tavrinel.ru" << "/1.8/version.txt" << "https://update.tavrinel.ru/1.8/version.txt";
        QTest::newRow("package") << "update.tavrinel.ru" << "/1.8/keldorn.deb" << "https://update.tavrinel.ru/1.8/keldorn.deb";
        QTest::newRow("address") << "192.0.2.7" << "/" << "https://192.0.2.7/";
        QTest::newRow("empty") << "" << "/" << "";
        // The host is refused even though the part after '@' is the same name as in the rows that
        // pass.
        QTest::newRow("user part") << "evil@update.tavrinel.ru" << "/" << "";
        QTest::newRow("path in it") << "evil.example/update.tavrinel.ru" << "/" << "";
        QTest::newRow("line end") << "update.tavrinel.ru\n" << "/" << "";
        QTest::newRow("blank") << "update tavrinel.ru" << "/" << "";
        QTest::newRow("query") << "update.tavrinel.ru?x" << "/" << "";
    }
    void address()
    {
        QFETCH(QString, host);
        QFETCH(QString, path);
        QFETCH(QString, address);
        // value_or(QString()) turns a missing address into an empty string, so an empty expected
        // column means address returned nothing.
        QCOMPARE(selfupdate::address(host, path).value_or(QString()), address);
    }

    // Answers as `wget --server-response` logs them: the redirects kept on HTTPS only.
    void redirectTarget_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("target"); // empty: not followed
        // Builds one answer block the way the log shows it: a status line, a Server header, an
        // optional Location header and a Content-Length header. Passing nullptr leaves Location
        // out, while "" gives a Location header with an empty value.
        const auto answer = [](const char *status, const char *location) {
            QByteArray a = QByteArray("  HTTP/1.1 ") + status + "\n  Server: test\n";
            if (location)
                a += QByteArray("  Location: ") + location + "\n";
            return a + "  Content-Length: 0\n";
        };
        QTest::newRow("https elsewhere") << answer("302 Found", "https://cdn.tavrinel.ru/k.deb") << "https://cdn.tavrinel.ru/k.deb";
        QTest::newRow("absolute path") << answer("302 Found", "/1.9/keldorn.deb") << "https://update.tavrinel.ru/1.9/keldorn.deb";
        // A relative location replaces the last path segment of the requested address.
        // "…/1.8/keldorn.deb" with "next.deb" gives "…/1.8/next.deb".
        QTest::newRow("relative path") << answer("302 Found", "next.deb") << "https://update.tavrinel.ru/1.8/next.deb";
        // A location starting with "//" takes its scheme from the request, which is always HTTPS
        // in these rows.
        QTest::newRow("same scheme") << answer("302 Found", "//cdn.tavrinel.ru/k.deb") << "https://cdn.tavrinel.ru/k.deb";
        // The scheme is compared and returned in lower case, so "HTTPS" passes and comes back as
        // "https".
        QTest::newRow("scheme in capitals") << answer("302 Found", "HTTPS://cdn.tavrinel.ru/k.deb") << "https://cdn.tavrinel.ru/k.deb";
        QTest::newRow("fragment dropped") << answer("302 Found", "https://cdn.tavrinel.ru/k.deb#x") << "https://cdn.tavrinel.ru/k.deb";
        QTest::newRow("301") << answer("301 Moved Permanently", "https://cdn.tavrinel.ru/k.deb") << "https://cdn.tavrinel.ru/k.deb";
        QTest::newRow("303") << answer("303 See Other", "https://cdn.tavrinel.ru/k.deb") << "https://cdn.tavrinel.ru/k.deb";
        QTest::newRow("307") << answer("307 Temporary Redirect", "https://cdn.tavrinel.ru/k.deb") << "https://cdn.tavrinel.ru/k.deb";
        QTest::newRow("308") << answer("308 Permanent Redirect", "https://cdn.tavrinel.ru/k.deb") << "https://cdn.tavrinel.ru/k.deb";
        QTest::newRow("header name in lower case")
            << QByteArray("  HTTP/1.0 302 Found\n  location: https://cdn.tavrinel.ru/k.deb\n") << "https://cdn.tavrinel.ru/k.deb";
        QTest::newRow("line ends with CR")
            << QByteArray("  HTTP/1.0 302 Found\r\n  Location: https://cdn.tavrinel.ru/k.deb\r\n") << "https://cdn.tavrinel.ru/k.deb";
        // Only the last answer in the log decides the result. A failed try followed by a redirect
        // is followed, while the reverse order, in the row below, is not.
        QTest::newRow("a failed try, then the redirect")
            << answer("503 Service Unavailable", nullptr) + answer("302 Found", "https://cdn.tavrinel.ru/k.deb") << "https://cdn.tavrinel.ru/k.deb";

        QTest::newRow("plain http") << answer("302 Found", "http://update.tavrinel.ru/1.8/keldorn.deb") << "";
        QTest::newRow("plain http in capitals") << answer("302 Found", "HTTP://update.tavrinel.ru/1.8/keldorn.deb") << "";
        QTest::newRow("ftp") << answer("302 Found", "ftp://update.tavrinel.ru/1.8/keldorn.deb") << "";
        QTest::newRow("file") << answer("302 Found", "file:///tmp/keldorn.deb") << "";
        // A location with no host is rejected even when its scheme is HTTPS.
        QTest::newRow("https without a host") << answer("302 Found", "https:///tmp/keldorn.deb") << "";
        QTest::newRow("no location") << answer("302 Found", nullptr) << "";
        QTest::newRow("empty location") << answer("302 Found", "") << "";
        QTest::newRow("not a redirect: 200") << answer("200 OK", "https://cdn.tavrinel.ru/k.deb") << "";
        QTest::newRow("not a redirect: 404") << answer("404 Not Found", "https://cdn.tavrinel.ru/k.deb") << "";
        // Only the statuses 301, 302, 303, 307 and 308 count as redirects here. Answers with 300
        // or 304 are not followed, even when they carry a Location header.
        QTest::newRow("not followed by wget: 300") << answer("300 Multiple Choices", "https://cdn.tavrinel.ru/k.deb") << "";
        QTest::newRow("not followed by wget: 304") << answer("304 Not Modified", "https://cdn.tavrinel.ru/k.deb") << "";
        QTest::newRow("the redirect, then a failed try")
            << answer("302 Found", "https://cdn.tavrinel.ru/k.deb") + answer("503 Service Unavailable", nullptr) << "";
        QTest::newRow("no answer") << QByteArray() << "";
    }
    void redirectTarget()
    {
        QFETCH(QByteArray, log);
        QFETCH(QString, target);
        // Every row resolves against this requested address, and that is where the absolute and
        // relative expectations above come from.
        QCOMPARE(selfupdate::redirectTarget(QStringLiteral("https://update.tavrinel.ru/1.8/keldorn.deb"), log).value_or(QString()),
                 target);
    }

    // packageFields reads "Name: value" lines in any order, with field names matched regardless of
    // case. A field that is absent stays an empty string.
    void packageFields_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::newRow("both") << QByteArray("Package: keldorn\nVersion: 3.99.0\n") << "keldorn" << "3.99.0";
        QTest::newRow("other order") << QByteArray("Version: 3.99.0\nPackage: keldorn\n") << "keldorn" << "3.99.0";
        QTest::newRow("no version") << QByteArray("Package: keldorn\n") << "keldorn" << "";
        QTest::newRow("field names in lower case") << QByteArray("package: keldorn\nversion: 3.99.0\n") << "keldorn" << "3.99.0";
        // The version is kept as given, with its epoch and revision, and is not parsed further.
        QTest::newRow("epoch and revision") << QByteArray("Package: keldorn\nVersion: 1:3.99.0-2\n") << "keldorn" << "1:3.99.0-2";
        QTest::newRow("nothing") << QByteArray() << "" << "";
    }
    void packageFields()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, name);
        QFETCH(QString, version);
        const selfupdate::PackageFields f = selfupdate::packageFields(output);
        QCOMPARE(f.name, name);
        QCOMPARE(f.version, version);
    }

    // The package's own fields against the offered version, its blanks and carriage returns
    // at the end aside.
    void isOfferedPackage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("installs");
        QTest::newRow("the offered one") << "keldorn" << "3.99.0" << "3.99.0" << true;
        QTest::newRow("carriage return at the end") << "keldorn" << "3.99.0" << "3.99.0\r" << true;
        QTest::newRow("blanks and carriage returns at the end") << "keldorn" << "3.99.0" << "3.99.0 \t\r \r" << true;
        QTest::newRow("blank at the start") << "keldorn" << "3.99.0" << " 3.99.0" << false;
        QTest::newRow("carriage return inside") << "keldorn" << "3.99.0" << "3.99\r.0" << false;
        QTest::newRow("longer version") << "keldorn" << "3.99.0.1" << "3.99.0" << false;
        QTest::newRow("shorter version") << "keldorn" << "3.99" << "3.99.0" << false;
        QTest::newRow("older version") << "keldorn" << "3.25.6.16" << "3.99.0" << false;
        QTest::newRow("another package") << "keldorn-other" << "3.99.0" << "3.99.0" << false;
        QTest::newRow("name in capitals") << "Keldorn" << "3.99.0" << "3.99.0" << false;
        QTest::newRow("no name") << "" << "3.99.0" << "3.99.0" << false;
        // An offered version of "\r" strips to empty, and it still does not match a package whose
        // version is empty.
        QTest::newRow("no version, none offered") << "keldorn" << "" << "\r" << false;
    }
    void isOfferedPackage()
    {
        QFETCH(QString, name);
        QFETCH(QString, version);
        QFETCH(QString, offered);
        QFETCH(bool, installs);
        // The braces build a PackageFields from the name and version in that order.
        QCOMPARE(selfupdate::isOfferedPackage({name, version}, offered), installs);
    }

    // dpkg-query's "${Status} ${Version}" of keldorn, and whether it is the offered version
    // unpacked and configured.
    void packageState_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("status"); // "-": no state
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("installed");
        // isInstalledOffer holds only when the state exists, the status is "install ok installed"
        // or "hold ok installed", and the version equals the offer once trailing carriage returns
        // are removed.
        QTest::newRow("installed") << QByteArray("install ok installed 3.99.0") << "install ok installed" << "3.99.0" << "3.99.0" << true;
        QTest::newRow("offered with a carriage return")
            << QByteArray("install ok installed 3.99.0") << "install ok installed" << "3.99.0" << "3.99.0\r" << true;
        QTest::newRow("held") << QByteArray("hold ok installed 3.99.0") << "hold ok installed" << "3.99.0" << "3.99.0" << true;
        QTest::newRow("epoch and revision")
            << QByteArray("install ok installed 1:3.99.0-2") << "install ok installed" << "1:3.99.0-2" << "1:3.99.0-2" << true;
        QTest::newRow("another version") << QByteArray("install ok installed 3.25.6.16") << "install ok installed" << "3.25.6.16"
                                         << "3.99.0" << false;
        QTest::newRow("unpacked") << QByteArray("install ok unpacked 3.99.0") << "install ok unpacked" << "3.99.0" << "3.99.0" << false;
        QTest::newRow("half-configured")
            << QByteArray("install ok half-configured 3.99.0") << "install ok half-configured" << "3.99.0" << "3.99.0" << false;
        QTest::newRow("triggers pending")
            << QByteArray("install ok triggers-pending 3.99.0") << "install ok triggers-pending" << "3.99.0" << "3.99.0" << false;
        QTest::newRow("needs reinstallation")
            << QByteArray("install reinstreq installed 3.99.0") << "install reinstreq installed" << "3.99.0" << "3.99.0" << false;
        QTest::newRow("removed, configuration kept")
            << QByteArray("deinstall ok config-files 3.99.0") << "deinstall ok config-files" << "3.99.0" << "3.99.0" << false;
        // The blank after the three words is present but nothing follows it, so the state exists
        // with an empty version.
        QTest::newRow("not installed, no version")
            << QByteArray("unknown ok not-installed ") << "unknown ok not-installed" << "" << "3.99.0" << false;
        QTest::newRow("version with a blank kept whole")
            << QByteArray("install ok installed 3.99.0 x") << "install ok installed" << "3.99.0 x" << "3.99.0" << false;
        QTest::newRow("nothing") << QByteArray() << "-" << "" << "3.99.0" << false;
        // Fewer than three status words gives no state at all. So does an empty word from a double
        // blank, or a line feed between two packages' lines, as the rows below show.
        QTest::newRow("two words") << QByteArray("install ok") << "-" << "" << "3.99.0" << false;
        QTest::newRow("an empty word") << QByteArray("install  installed 3.99.0") << "-" << "" << "3.99.0" << false;
        QTest::newRow("two packages")
            << QByteArray("install ok installed 3.99.0\ninstall ok installed 3.99.0") << "-" << "" << "3.99.0" << false;
        // An empty installed version does not match an offer that strips to empty.
        QTest::newRow("nothing offered") << QByteArray("install ok installed ") << "install ok installed" << "" << "\r" << false;
    }
    void packageState()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, status);
        QFETCH(QString, version);
        QFETCH(QString, offered);
        QFETCH(bool, installed);
        const std::optional<selfupdate::PackageState> state = selfupdate::packageState(output);
        // An absent state is shown as "-" so that it can be told apart from a state whose status
        // is empty.
        QCOMPARE(state ? state->status : QStringLiteral("-"), status);
        QCOMPARE(state ? state->version : QString(), version);
        // isInstalledOffer takes the optional itself and returns false when it is empty, which is
        // why the rows with no state can still expect false.
        QCOMPARE(selfupdate::isInstalledOffer(state, offered), installed);
    }
};

// Runs the slots under an application object without a GUI, since none of these checks needs a
// window.
QTEST_GUILESS_MAIN(TestSelfUpdateRules)
#include "test_selfupdate_rules.moc"

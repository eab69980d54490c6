// The system's reasons in the administrator's language: the table itself, the number that
// stands in a box for a reason it has no words for (with the system's own text kept for the
// log), and a box made from a real failed write, which must carry the Russian reason and not
// the system's English one.
#include "boxes.h"
#include "syserror.h"
#include "text.h"
#include "watchdog.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>

namespace {

QString systemsOwn(int errnum)
{
    return QString::fromLocal8Bit(std::strerror(errnum));
}

// The numbers up to 133 left to "системная ошибка N": errors of what the manager never does.
const QSet<int> LeftToTheNumber = {
    41, 58, // no error has these
    // Message queues, STREAMS, old networks and old libraries.
    ENOMSG, EIDRM, ECHRNG, EL2NSYNC, EL3HLT, EL3RST, ELNRNG, EUNATCH, ENOCSI, EL2HLT, EBADE, EBADR, EXFULL, ENOANO,
    EBADRQC, EBADSLT, EBFONT, ENOSTR, ETIME, ENOSR, ENONET, ENOPKG, EREMOTE, EADV, ESRMNT, EMULTIHOP, EDOTDOT,
    ENOTUNIQ, EBADFD, EREMCHG, ELIBACC, ELIBSCN, ELIBMAX, ELIBEXEC, ERESTART, ESTRPIPE, EUSERS, ENOTNAM, ENAVAIL,
    EISNAM,
    // Sockets, which it never opens.
    ENOTSOCK, EMSGSIZE, EPROTOTYPE, ENOPROTOOPT, EPROTONOSUPPORT, ESOCKTNOSUPPORT, EPFNOSUPPORT, EAFNOSUPPORT,
    EADDRINUSE, EADDRNOTAVAIL, EISCONN, ETOOMANYREFS, EALREADY, EINPROGRESS,
    // Robust mutexes, radio switches, broken memory.
    EOWNERDEAD, ENOTRECOVERABLE, ERFKILL, EHWPOISON,
};

const QString Unknown = QStringLiteral("системная ошибка ");

} // namespace

class TestSysError : public QObject {
    Q_OBJECT

private slots:
    // A row for each kind of failure an operation meets.
    void reasons_data()
    {
        QTest::addColumn<int>("errnum");
        QTest::addColumn<QString>("reason");
        // Rights and names.
        QTest::newRow("EACCES") << EACCES << "отказано в доступе";
        QTest::newRow("EPERM") << EPERM << "операция не разрешена";
        QTest::newRow("ENOENT") << ENOENT << "нет такого файла или каталога";
        QTest::newRow("ENOTDIR") << ENOTDIR << "не является каталогом";
        QTest::newRow("ENOTEMPTY: a folder that cannot be removed") << ENOTEMPTY << "каталог не пуст";
        // Opened without following links: the name held one.
        QTest::newRow("ELOOP") << ELOOP << "символическая ссылка";
        QTest::newRow("EXDEV") << EXDEV << "другая файловая система";
        // The disk.
        QTest::newRow("ENOSPC") << ENOSPC << "на диске нет места";
        QTest::newRow("EDQUOT") << EDQUOT << "превышена дисковая квота";
        QTest::newRow("EFBIG") << EFBIG << "файл слишком велик";
        QTest::newRow("EROFS") << EROFS << "файловая система доступна только для чтения";
        QTest::newRow("EIO") << EIO << "ошибка ввода-вывода";
        // A stick pulled out: its FUSE daemon gone, its device gone, no medium.
        QTest::newRow("ENOTCONN: the stick's daemon gone") << ENOTCONN << "нет соединения с файловой системой";
        QTest::newRow("ECONNABORTED: a call in flight then") << ECONNABORTED << "соединение прервано";
        QTest::newRow("ENODEV") << ENODEV << "нет такого устройства";
        QTest::newRow("ENXIO") << ENXIO << "нет такого устройства или адреса";
        QTest::newRow("ENOMEDIUM") << ENOMEDIUM << "нет носителя";
        QTest::newRow("ESTALE: a network disk's file gone") << ESTALE << "устаревший дескриптор файла";
        // Starting a program.
        QTest::newRow("ETXTBSY") << ETXTBSY << "исполняемый файл занят";
        QTest::newRow("ENOEXEC") << ENOEXEC << "неверный формат исполняемого файла";
        QTest::newRow("E2BIG") << E2BIG << "слишком длинный список аргументов";
        // The system's resources and the call itself; the second names of a number read alike.
        QTest::newRow("ENOMEM") << ENOMEM << "недостаточно памяти";
        QTest::newRow("EMFILE") << EMFILE << "слишком много открытых файлов";
        QTest::newRow("EAGAIN") << EAGAIN << "ресурс временно недоступен";
        QTest::newRow("EWOULDBLOCK") << EWOULDBLOCK << "ресурс временно недоступен";
        QTest::newRow("EOPNOTSUPP") << EOPNOTSUPP << "операция не поддерживается";
        QTest::newRow("ENOTSUP") << ENOTSUP << "операция не поддерживается";
        QTest::newRow("EINTR") << EINTR << "вызов прерван сигналом";
        QTest::newRow("EINVAL") << EINVAL << "недопустимый аргумент";
        // One the table has no words for: its number, never the system's English.
        QTest::newRow("unused number") << 41 << "системная ошибка 41";
        QTest::newRow("not the manager's: a socket's") << EADDRINUSE << Unknown + QString::number(EADDRINUSE);
        QTest::newRow("beyond the system's list") << 4095 << "системная ошибка 4095";
    }
    void reasons()
    {
        QFETCH(int, errnum);
        QFETCH(QString, reason);
        QCOMPARE(text(sysError(errnum)), text(reason));
    }

    // Every number the system has: words of its own in Russian, in lower case (they follow a
    // path and a colon), or, for those left to it, the number; never a Latin letter.
    void everyNumber()
    {
        static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
        QMap<QString, int> seen;
        for (int n = 1; n <= 133; ++n) {
            const QString said = sysError(n);
            const QByteArray which = QByteArray::number(n) + ": " + said.toUtf8();
            QVERIFY2(!said.contains(latin), which.constData());
            if (LeftToTheNumber.contains(n)) {
                QCOMPARE(text(said), text(Unknown + QString::number(n)));
                continue;
            }
            QVERIFY2(!said.startsWith(Unknown), which.constData());
            QVERIFY2(said.at(0).isLower(), which.constData());
            // Two reasons in the same words would tell the administrator nothing.
            QVERIFY2(!seen.contains(said), (which + " as " + QByteArray::number(seen.value(said))).constData());
            seen.insert(said, n);
        }
    }

    // The operations log keeps the system's own text after each number it was given.
    void logKeepsTheSystemsText_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("logged");
        const QString write = QStringLiteral("Ошибка архивации BASE.FDB: /media/s/BASE.FBK: ");
        QTest::newRow("a number") << write + sysError(41) << write + "системная ошибка 41 (" + systemsOwn(41) + ")";
        QTest::newRow("two numbers, each its own text")
            << sysError(EADDRINUSE) + "; " + sysError(4095)
            << Unknown + QString::number(EADDRINUSE) + " (" + systemsOwn(EADDRINUSE) + "); системная ошибка 4095 ("
                + systemsOwn(4095) + ")";
        QTest::newRow("text after the number") << sysError(58) + "\nПроверьте каталог"
                                               << "системная ошибка 58 (" + systemsOwn(58) + ")\nПроверьте каталог";
        QTest::newRow("words of the table stay as they are") << write + sysError(ENOTCONN) << write + sysError(ENOTCONN);
    }
    void logKeepsTheSystemsText()
    {
        QFETCH(QString, line);
        QFETCH(QString, logged);
        QCOMPARE(text(withSystemTexts(line)), text(logged));
    }

    // The watchdog's status file where it cannot be written: its box names the file and the
    // system's reason in Russian.
    void boxOfARealFailure_data()
    {
        QTest::addColumn<QString>("blocker"); // what stands where the status file's folder goes
        QTest::addColumn<int>("errnum");
        QTest::newRow("no folder") << "" << ENOENT;
        QTest::newRow("a file where the folder goes") << "file" << ENOTDIR;
    }
    void boxOfARealFailure()
    {
        QFETCH(QString, blocker);
        QFETCH(int, errnum);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString folder = tmp.path() + "/settings";
        if (blocker == "file") {
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        watchdog::Paths paths;
        paths.status = folder + "/zq_restart_status";
        paths.cron = tmp.path() + "/zq_restart";

        const Box box = boxes::of(watchdog::start("15 минут", paths));
        QCOMPARE(box.kind, Box::Kind::Warning);
        QVERIFY2(box.text.contains("\nНе удалось записать " + paths.status + ": " + sysError(errnum) + "\n"),
                 qPrintable(box.text));
        QVERIFY2(!box.text.contains(systemsOwn(errnum)), qPrintable(box.text));
    }
};

QTEST_GUILESS_MAIN(TestSysError)
#include "test_syserror.moc"

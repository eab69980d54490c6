/*
 * Turns errno values into short Russian phrases for the administrator, and adds the system's own
 * text to log lines that carry the fallback phrase. sysError answers from one switch of known
 * codes. Any other code becomes the Unknown prefix followed by the number. withSystemTexts
 * searches a line for that same prefix and number, and appends what strerror says for the number.
 * The two functions are tied only by Unknown, so its text decides what the second one can find.
 */
#include "syserror.h"

#include <QRegularExpression>
#include <cerrno>
#include <cstring>

namespace {

// The trailing space separates the prefix from the number. withSystemTexts builds its pattern from
// this constant, so any edit here changes both functions at once.
const QString Unknown = QStringLiteral("системная ошибка ");

} // namespace

QString sysError(int errnum)
{
    // Each aliased pair appears once, under a single label: EAGAIN with EWOULDBLOCK, and
    // EOPNOTSUPP with ENOTSUP. Where the two names share a value, a second label for it would not
    // compile.
    switch (errnum) {
    // Rights and the file's own state.
    case EACCES:
        return QStringLiteral("отказано в доступе");
    case EPERM:
        return QStringLiteral("операция не разрешена");
    case ENOENT:
        return QStringLiteral("нет такого файла или каталога");
    case EEXIST:
        return QStringLiteral("файл уже существует");
    case ENOTDIR:
        return QStringLiteral("не является каталогом");
    case EISDIR:
        return QStringLiteral("является каталогом");
    case ENOTEMPTY:
        return QStringLiteral("каталог не пуст");
    case ELOOP:
        // Opened without following links: the name is a symbolic link.
        return QStringLiteral("символическая ссылка");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    case EILSEQ:
        return QStringLiteral("недопустимые символы в имени");
    case EMLINK:
        return QStringLiteral("слишком много ссылок");
    case EXDEV:
        return QStringLiteral("другая файловая система");
    case ETXTBSY:
        return QStringLiteral("исполняемый файл занят");
    case EBUSY:
        return QStringLiteral("устройство или ресурс занято");
    case EFBIG:
        return QStringLiteral("файл слишком велик");
    case EOVERFLOW:
        return QStringLiteral("значение слишком велико для типа данных");
    case ENODATA:
        return QStringLiteral("нет данных");
    case ENOKEY:
        return QStringLiteral("нет ключа шифрования");
    case EKEYEXPIRED:
        return QStringLiteral("срок действия ключа шифрования истёк");
    case EKEYREVOKED:
        return QStringLiteral("ключ шифрования отозван");
    case EKEYREJECTED:
        return QStringLiteral("ключ шифрования отвергнут");

    // The disk and the device it is on.
    case ENOSPC:
        return QStringLiteral("на диске нет места");
    case EDQUOT:
        return QStringLiteral("превышена дисковая квота");
    case EROFS:
        return QStringLiteral("файловая система доступна только для чтения");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case ENXIO:
        return QStringLiteral("нет такого устройства или адреса");
    case ENODEV:
        return QStringLiteral("нет такого устройства");
    case ENOTBLK:
        return QStringLiteral("нужно блочное устройство");
    case ENOMEDIUM:
        return QStringLiteral("нет носителя");
    case EMEDIUMTYPE:
        return QStringLiteral("неверный тип носителя");
    case EUCLEAN:
        return QStringLiteral("файловая система повреждена");
    case EBADMSG:
        return QStringLiteral("данные повреждены");
    case ESTALE:
        return QStringLiteral("устаревший дескриптор файла");
    case ENOTTY:
        return QStringLiteral("неподходящая операция для устройства");
    case ESPIPE:
        return QStringLiteral("позиционирование невозможно");
    case EPIPE:
        return QStringLiteral("канал закрыт с другой стороны");

    // A file system behind a connection: a FUSE daemon (a USB stick), a network disk.
    case ENOTCONN:
        return QStringLiteral("нет соединения с файловой системой");
    case ECONNABORTED:
        return QStringLiteral("соединение прервано");
    case ECONNRESET:
        return QStringLiteral("соединение сброшено");
    case ECONNREFUSED:
        return QStringLiteral("в соединении отказано");
    case ESHUTDOWN:
        return QStringLiteral("соединение закрыто");
    case ETIMEDOUT:
        return QStringLiteral("время ожидания истекло");
    case EHOSTDOWN:
        return QStringLiteral("компьютер не отвечает");
    case EHOSTUNREACH:
        return QStringLiteral("компьютер недоступен");
    case ENETDOWN:
        return QStringLiteral("сеть не работает");
    case ENETUNREACH:
        return QStringLiteral("сеть недоступна");
    case ENETRESET:
        return QStringLiteral("соединение сброшено сетью");
    case ENOLINK:
        return QStringLiteral("связь разорвана");
    case ECOMM:
        return QStringLiteral("ошибка связи при передаче");
    case EPROTO:
        return QStringLiteral("ошибка протокола");
    case EREMOTEIO:
        return QStringLiteral("ошибка ввода-вывода на удалённой стороне");
    case EDESTADDRREQ:
        return QStringLiteral("не указан адрес назначения");

    // The system's resources.
    case ENOMEM:
        return QStringLiteral("недостаточно памяти");
    case ENOBUFS:
        return QStringLiteral("нет места в буферах");
    case EAGAIN: // EWOULDBLOCK
        return QStringLiteral("ресурс временно недоступен");
    case ENFILE:
        return QStringLiteral("слишком много открытых файлов в системе");
    case EMFILE:
        return QStringLiteral("слишком много открытых файлов");
    case ENOLCK:
        return QStringLiteral("нет свободных блокировок");
    case EDEADLK:
        return QStringLiteral("предотвращена взаимная блокировка");

    // The call itself.
    case EINTR:
        return QStringLiteral("вызов прерван сигналом");
    case ECANCELED:
        return QStringLiteral("операция отменена");
    case EBADF:
        return QStringLiteral("неверный дескриптор файла");
    case EINVAL:
        return QStringLiteral("недопустимый аргумент");
    case EFAULT:
        return QStringLiteral("неверный адрес");
    case ENOSYS:
        return QStringLiteral("функция не реализована");
    case EOPNOTSUPP: // ENOTSUP
        return QStringLiteral("операция не поддерживается");
    case ERANGE:
        return QStringLiteral("результат вне допустимого диапазона");
    case EDOM:
        return QStringLiteral("аргумент вне области определения");

    // Programs and processes.
    case ENOEXEC:
        return QStringLiteral("неверный формат исполняемого файла");
    case E2BIG:
        return QStringLiteral("слишком длинный список аргументов");
    case ELIBBAD:
        return QStringLiteral("повреждён загрузчик программы");
    case ESRCH:
        return QStringLiteral("нет такого процесса");
    case ECHILD:
        return QStringLiteral("нет дочерних процессов");

    // A code outside the table, say 9999, gives "системная ошибка 9999". A negative code keeps its
    // minus sign, which the pattern in withSystemTexts also accepts.
    default:
        // The system's own text, English on this server, goes to the operations log only.
        return Unknown + QString::number(errnum);
    }
}

QString withSystemTexts(const QString &line)
{
    // As a function-local static, the pattern is compiled once, on the first call. Its capture
    // group takes an optional minus and the digits that follow the prefix.
    static const QRegularExpression unknown(Unknown + QStringLiteral("(-?[0-9]+)"));
    QString out;
    // `from` is the index up to which `line` has already been copied into `out`.
    int from = 0;
    // globalMatch yields the matches left to right and without overlap. Each loop handles one
    // occurrence, so a line with two unknown codes gets two parenthesised texts.
    for (QRegularExpressionMatchIterator it = unknown.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The copy runs up to the end of the match, so the number stays in place and the text
        // follows it. Example: "rm: системная ошибка 9999." becomes "rm: системная ошибка 9999
        // (text)." with the full stop kept after the parenthesis. strerror's bytes are decoded as
        // the local 8-bit encoding.
        out += line.mid(from, m.capturedEnd() - from) + QStringLiteral(" (")
            + QString::fromLocal8Bit(std::strerror(m.captured(1).toInt())) + QLatin1Char(')');
        // The next copy starts right after this match, so the text between two matches is copied
        // exactly once.
        from = m.capturedEnd();
    }
    // Appends whatever follows the last match. A line with no match comes back unchanged, since
    // `from` is still 0.
    return out + line.mid(from);
}

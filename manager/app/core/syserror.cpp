#include "syserror.h"

#include <cerrno>
#include <cstring>

QString sysError(int errnum)
{
    switch (errnum) {
    case EACCES:
        return QStringLiteral("отказано в доступе");
    case EPERM:
        return QStringLiteral("операция не разрешена");
    case ENOENT:
        return QStringLiteral("нет такого файла или каталога");
    case EEXIST:
        return QStringLiteral("файл уже существует");
    case ENOSPC:
        return QStringLiteral("на диске нет места");
    case EDQUOT:
        return QStringLiteral("превышена дисковая квота");
    case EROFS:
        return QStringLiteral("файловая система доступна только для чтения");
    case ENOTDIR:
        return QStringLiteral("не является каталогом");
    case EISDIR:
        return QStringLiteral("является каталогом");
    case EMLINK:
        return QStringLiteral("слишком много ссылок");
    case ELOOP:
        // Opened without following links: the name is a symbolic link.
        return QStringLiteral("символическая ссылка");
    case EXDEV:
        return QStringLiteral("другая файловая система");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    case EBUSY:
        return QStringLiteral("устройство или ресурс занято");
    default:
        return QString::fromLocal8Bit(std::strerror(errnum));
    }
}

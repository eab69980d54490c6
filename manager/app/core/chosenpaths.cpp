#include "chosenpaths.h"

#include <QFile>

namespace chosenpaths {

bool survivesText(const QString &path)
{
    // Decoding replaces what is not UTF-8 with U+FFFD; a name that really holds that character
    // cannot be told from one that lost its bytes, and is refused as well.
    return !path.contains(QChar(QChar::ReplacementCharacter)) && QFile::decodeName(QFile::encodeName(path)) == path;
}

Box lostInText(const QString &path)
{
    return Box::warning(QStringLiteral("Выбранный путь не может быть использован!\n«") + path
                        + QStringLiteral("»: в имени есть символы, которые не читаются как текст в кодировке UTF-8 "
                                         "(показаны знаком «\uFFFD»).\nПереименуйте этот каталог или файл, затем "
                                         "выберите его снова; ничего не изменено."));
}

} // namespace chosenpaths

QString CheckedDialogs::checked(const QString &path)
{
    if (path.isEmpty() || chosenpaths::survivesText(path))
        return path;
    ::show(inner_, chosenpaths::lostInText(path));
    return QString();
}

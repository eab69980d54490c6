#include "selfupdate.h"

#include <QUrl>

namespace selfupdate {

std::optional<QString> address(const QString &host, const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host, QUrl::StrictMode);
    url.setPath(path, QUrl::StrictMode);
    // setHost refuses what is not a host name; an empty host would leave "https:" alone.
    if (host.isEmpty() || !url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

QString versionOf(const QString &content)
{
    const QChar lf = QLatin1Char('\n');
    int begin = 0;
    int end = content.size();
    while (begin < end && content[begin] == lf)
        ++begin;
    while (end > begin && content[end - 1] == lf)
        --end;
    const int firstEnd = content.indexOf(lf, begin);
    return content.mid(begin, (firstEnd < 0 || firstEnd > end ? end : firstEnd) - begin);
}

} // namespace selfupdate

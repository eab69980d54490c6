#include "selfupdate.h"

#include <QList>
#include <QRegularExpression>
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

std::optional<QString> redirectTarget(const QString &from, const QByteArray &serverResponse)
{
    // wget prints each answer's status line and headers indented by two blanks; a retry
    // prints another answer after the first, and only the last one counts.
    static const QRegularExpression statusLine(QStringLiteral("^  HTTP/[0-9.]+ ([0-9]{3})\\b"));
    static const QRegularExpression locationLine(QStringLiteral("^  location:[ \t]*(.*)$"),
                                                 QRegularExpression::CaseInsensitiveOption);
    int status = 0;
    QString location;
    for (QByteArray line : serverResponse.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = QString::fromUtf8(line);
        const QRegularExpressionMatch s = statusLine.match(text);
        if (s.hasMatch()) {
            status = s.captured(1).toInt();
            location.clear();
            continue;
        }
        const QRegularExpressionMatch l = locationLine.match(text);
        if (l.hasMatch() && location.isEmpty())
            location = l.captured(1).trimmed();
    }
    // The redirects that wget itself would follow.
    if (!QList<int> {301, 302, 303, 307, 308}.contains(status) || location.isEmpty())
        return std::nullopt;

    const QUrl to = QUrl(from).resolved(QUrl(location, QUrl::TolerantMode));
    if (!to.isValid() || to.scheme() != QLatin1String("https") || to.host().isEmpty())
        return std::nullopt;
    return to.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

PackageFields packageFields(const QByteArray &dpkgDebOutput)
{
    PackageFields fields;
    for (const QByteArray &line : dpkgDebOutput.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t'))
            continue; // no field, or a continuation line
        const QString name = QString::fromUtf8(line.left(colon)).trimmed();
        const QString value = QString::fromUtf8(line.mid(colon + 1)).trimmed();
        if (name.compare(QLatin1String("Package"), Qt::CaseInsensitive) == 0 && fields.name.isEmpty())
            fields.name = value;
        else if (name.compare(QLatin1String("Version"), Qt::CaseInsensitive) == 0 && fields.version.isEmpty())
            fields.version = value;
    }
    return fields;
}

QString packageVersionOf(const QString &offered)
{
    int end = offered.size();
    while (end > 0 && (offered[end - 1] == QLatin1Char('\r') || offered[end - 1] == QLatin1Char(' ') ||
                       offered[end - 1] == QLatin1Char('\t')))
        --end;
    return offered.left(end);
}

bool isOfferedPackage(const PackageFields &fields, const QString &offered)
{
    const QString version = packageVersionOf(offered);
    return fields.name == QLatin1String("keldorn") && !version.isEmpty() && fields.version == version;
}

} // namespace selfupdate

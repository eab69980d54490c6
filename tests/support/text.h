#pragma once
// A text compared as the administrator reads it: QtTest prints a QString with Cyrillic as \u
// escapes, and the texts of this system are Russian; a failure prints a Text in UTF-8.
#include <QList>
#include <QString>
#include <QStringList>
#include <QtTest>

struct Text {
    QString s;
    bool operator==(const Text &o) const { return s == o.s; }
};
inline Text text(const QString &s)
{
    return Text {s};
}
inline QList<Text> texts(const QStringList &l)
{
    QList<Text> out;
    for (const QString &s : l)
        out << Text {s};
    return out;
}

// A text as a failed comparison prints it: quoted, in UTF-8.
inline char *utf8(const QString &s)
{
    return qstrdup(('"' + s.toUtf8() + '"').constData());
}

// Found by argument-dependent lookup from QtTest's own comparisons.
inline char *toString(const Text &t)
{
    return utf8(t.s);
}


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

// Found by argument-dependent lookup from QtTest's own comparisons.
inline char *toString(const Text &t)
{
    return qstrdup(('"' + t.s.toUtf8() + '"').constData());
}


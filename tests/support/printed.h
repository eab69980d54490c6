#pragma once
// What a failed QCOMPARE shows of the values. QtTest prints nothing ("<null>") for a type it
// does not know, only the sizes of two lists that differ in length, and Cyrillic as \u
// escapes; the texts of this system are Russian. Included before the first comparison.
#include "commandrunner.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtTest>

// A text compared as the administrator reads it: a failure prints it in UTF-8.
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

inline char *toString(const Outcome &o)
{
    QByteArray s = o.started ? "started, status " + QByteArray::number(o.status) : QByteArray("not started");
    if (!o.output.isEmpty())
        s += ", output \"" + o.output + '"';
    return qstrdup(s.constData());
}

namespace QTest {

// One argv or record as its words between brackets, each quoted, in UTF-8.
template <>
inline char *toString(const QStringList &l)
{
    QByteArray s = "[";
    for (int i = 0; i < l.size(); ++i)
        s += (i ? ", \"" : "\"") + l.at(i).toUtf8() + '"';
    return qstrdup((s + ']').constData());
}

namespace printed {
// A list, one element a line, each as `show` gives it.
template <typename T, typename F>
char *lines(const QList<T> &l, F show)
{
    QByteArray s = QByteArray::number(l.size()) + " elements";
    for (const T &e : l) {
        char *one = show(e);
        s += "\n      " + QByteArray(one ? one : "<null>");
        delete[] one;
    }
    return qstrdup(s.constData());
}

template <typename T>
bool wholeLists(const QList<T> &t1, const QList<T> &t2, const char *actual, const char *expected, const char *file,
                int line)
{
    using QTest::toString;
    const auto show = [](const T &e) { return toString(e); };
    int at = 0;
    while (at < t1.size() && at < t2.size() && t1.at(at) == t2.at(at))
        ++at;
    const QByteArray said = "Compared lists differ from element " + QByteArray::number(at) + " on";
    return compare_helper(t1 == t2, said.constData(), lines(t1, show), lines(t2, show), actual, expected, file, line);
}
} // namespace printed

// Lists of records, of flags and of texts are shown whole, both of them, whatever differs.
inline bool qCompare(const QList<QStringList> &t1, const QList<QStringList> &t2, const char *actual, const char *expected,
                     const char *file, int line)
{
    return printed::wholeLists(t1, t2, actual, expected, file, line);
}
inline bool qCompare(const QList<bool> &t1, const QList<bool> &t2, const char *actual, const char *expected,
                     const char *file, int line)
{
    return printed::wholeLists(t1, t2, actual, expected, file, line);
}
inline bool qCompare(const QList<Text> &t1, const QList<Text> &t2, const char *actual, const char *expected,
                     const char *file, int line)
{
    return printed::wholeLists(t1, t2, actual, expected, file, line);
}

} // namespace QTest

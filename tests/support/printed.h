#pragma once
// What a failed QCOMPARE shows of the values. QtTest prints nothing ("<null>") for a type it
// does not know, only the sizes of two lists that differ in length, and Cyrillic as \u
// escapes; the texts of this system are Russian. Included before the first comparison.
#include "commandrunner.h"
#include "text.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtTest>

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

template <typename T, typename F>
bool wholeLists(const QList<T> &t1, const QList<T> &t2, const char *actual, const char *expected, const char *file,
                int line, F show)
{
    int at = 0;
    while (at < t1.size() && at < t2.size() && t1.at(at) == t2.at(at))
        ++at;
    const QByteArray said = "Compared lists differ from element " + QByteArray::number(at) + " on";
    return compare_helper(t1 == t2, said.constData(), lines(t1, show), lines(t2, show), actual, expected, file, line);
}

template <typename T>
bool wholeLists(const QList<T> &t1, const QList<T> &t2, const char *actual, const char *expected, const char *file,
                int line)
{
    using QTest::toString;
    return wholeLists(t1, t2, actual, expected, file, line, [](const T &e) { return toString(e); });
}
} // namespace printed

// Lists of texts whole, both of them, in UTF-8 (QtTest's own shows one element, escaped).
// A single QString compares through QtTest's own non-template overload: wrap it in text().
inline bool qCompare(const QStringList &t1, const QStringList &t2, const char *actual, const char *expected,
                     const char *file, int line)
{
    return printed::wholeLists(t1, t2, actual, expected, file, line, utf8);
}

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

#pragma once
// The self-update's results by their names in a failed comparison.
#include "printed.h"
#include "selfupdate.h"

namespace QTest {
template <>
inline char *toString(const selfupdate::CheckReport::Result &r)
{
    using R = selfupdate::CheckReport::Result;
    const char *names[] = {"NoFolder", "NoVersionFile", "Latest", "Found"};
    static_assert(int(R::Found) == 3, "a name for each result");
    return qstrdup(names[int(r)]);
}
template <>
inline char *toString(const selfupdate::InstallReport::Result &r)
{
    using R = selfupdate::InstallReport::Result;
    const char *names[] = {"Installed", "Missing", "NotAPackage", "NotOffered", "NotInstalled"};
    static_assert(int(R::NotInstalled) == 4, "a name for each result");
    return qstrdup(names[int(r)]);
}
} // namespace QTest

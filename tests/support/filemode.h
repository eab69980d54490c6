#pragma once
// A file's permission bits as the checks compare them (-1 when it cannot be looked at), and
// optionally its owner and group; a link is followed, as the manager's own opens would.
#include <QString>
#include <sys/stat.h>

inline int modeOf(const QString &path, uid_t *uid = nullptr, gid_t *gid = nullptr)
{
    struct stat st;
    if (::stat(path.toUtf8().constData(), &st) != 0)
        return -1;
    if (uid)
        *uid = st.st_uid;
    if (gid)
        *gid = st.st_gid;
    return int(st.st_mode & 07777);
}

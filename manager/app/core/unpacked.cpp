#include "unpacked.h"

#include <QByteArray>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace unpacked {
namespace {

// Bits no unpacked entry keeps: write for group and others, set-user-ID and set-group-ID.
constexpr mode_t OpenToOthers = S_IWGRP | S_IWOTH | S_ISUID | S_ISGID;

// "/home/ZQ/" would name the folder a link there points to; "/home/ZQ" names the entry.
QByteArray entryPath(const QString &path)
{
    QByteArray p = path.toUtf8();
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    return p;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

int openFolder(int at, const char *name)
{
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The entry open as `fd` becomes root's and loses what others could use.
bool tame(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    const bool foreign = st.st_uid != ::geteuid() || st.st_gid != ::getegid();
    if (foreign && ::fchown(fd, ::geteuid(), ::getegid()) != 0)
        return false;
    const mode_t mode = st.st_mode & 07777 & ~OpenToOthers;
    return (!foreign && mode == (st.st_mode & 07777)) || ::fchmod(fd, mode) == 0;
}

bool tameBelow(int folder)
{
    // fdopendir takes the descriptor it is given; the folder's own stays for openat.
    const int listing = ::dup(folder);
    if (listing < 0)
        return false;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return false;
    }
    bool ok = true;
    errno = 0;
    while (ok) {
        const dirent *e = ::readdir(dir);
        if (!e) {
            ok = errno == 0;
            break;
        }
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat st;
        if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
        } else if (S_ISLNK(st.st_mode)) {
            // A link has no mode of its own, and what it points to is not ours to change.
        } else if (S_ISDIR(st.st_mode)) {
            const Descriptor sub(openFolder(folder, name));
            ok = sub.valid() && tame(sub.get()) && tameBelow(sub.get());
        } else if (S_ISREG(st.st_mode)) {
            const Descriptor file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            ok = file.valid() && tame(file.get());
        } else {
            // Pipes, sockets and devices are not opened: that alone could block or act.
            const bool foreign = st.st_uid != ::geteuid() || st.st_gid != ::getegid();
            ok = (!foreign || ::fchownat(folder, name, ::geteuid(), ::getegid(), AT_SYMLINK_NOFOLLOW) == 0)
                && ::fchmodat(folder, name, st.st_mode & 07777 & ~OpenToOthers, AT_SYMLINK_NOFOLLOW) == 0;
        }
        errno = 0;
    }
    ::closedir(dir);
    return ok;
}

} // namespace

QString makePrivateFolder(const QString &parent)
{
    QByteArray pattern = entryPath(parent) + "/.keldorn-unzip.XXXXXX";
    // mkdtemp makes it 0700 whatever the umask, under a name nobody held before.
    if (!::mkdtemp(pattern.data()))
        return QString();
    return QString::fromUtf8(pattern);
}

Settled settle(const QString &folder)
{
    const Descriptor top(openFolder(AT_FDCWD, entryPath(folder).constData()));
    if (!top.valid()) {
        if (errno == ENOENT)
            return Settled::Missing;
        return errno == ELOOP || errno == ENOTDIR ? Settled::Foreign : Settled::Failed;
    }
    struct stat st;
    if (::fstat(top.get(), &st) != 0)
        return Settled::Failed;
    if (st.st_uid != ::geteuid())
        return Settled::Foreign;
    // Closed first, so that nobody can reach what is settled inside while it is.
    if (::fchmod(top.get(), 0700) != 0)
        return Settled::Failed;
    return tameBelow(top.get()) ? Settled::Done : Settled::Failed;
}

bool moveFolder(const QString &from, const QString &name, const QString &to)
{
    const Descriptor source(openFolder(AT_FDCWD, entryPath(from).constData()));
    const Descriptor target(openFolder(AT_FDCWD, entryPath(to).constData()));
    if (!source.valid() || !target.valid())
        return false;
    const QByteArray entry = name.toUtf8();
    struct stat st;
    if (::fstatat(source.get(), entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const QByteArray aside = ".replaced." + entry;
    if (::renameat(target.get(), entry.constData(), source.get(), aside.constData()) != 0 && errno != ENOENT)
        return false;
    return ::renameat(source.get(), entry.constData(), target.get(), entry.constData()) == 0;
}

} // namespace unpacked

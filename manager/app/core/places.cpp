#include "places.h"

#include <QList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace places {
namespace {

QByteArray bytes(const QString &s)
{
    return s.toUtf8();
}

bool fail(QString *why, const QString &what)
{
    if (why)
        *why = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

int openDirAt(int dirfd, const QByteArray &name)
{
    return ::openat(dirfd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names in a folder, "." and ".." left out.
QList<QByteArray> namesIn(int dirfd)
{
    QList<QByteArray> names;
    const int dup = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dup < 0)
        return names;
    DIR *d = ::fdopendir(dup);
    if (!d) {
        ::close(dup);
        return names;
    }
    while (const dirent *e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names << QByteArray(e->d_name);
    }
    ::closedir(d);
    return names;
}

// Everything in a folder that root alone can reach, then the folder's entry itself.
void removeTree(int dirfd, const QByteArray &name)
{
    struct stat st;
    if (::fstatat(dirfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        const int sub = openDirAt(dirfd, name);
        if (sub >= 0) {
            for (const QByteArray &n : namesIn(sub))
                removeTree(sub, n);
            ::close(sub);
        }
        ::unlinkat(dirfd, name.constData(), AT_REMOVEDIR);
        return;
    }
    ::unlinkat(dirfd, name.constData(), 0);
}

// A folder nobody but root can change: root's, and writable by nobody else unless it is
// sticky (then others cannot move or remove what root put there).
bool rootOnly(const struct stat &st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == 0
        && ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// Every folder from / down to `path` (absolute, no links in it) is root's alone.
bool rootOnlyChain(const QByteArray &path)
{
    QByteArray prefix = "/";
    struct stat st;
    if (::lstat("/", &st) != 0 || !rootOnly(st))
        return false;
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty())
            continue;
        if (prefix.size() > 1)
            prefix += '/';
        prefix += part;
        if (::lstat(prefix.constData(), &st) != 0 || !rootOnly(st))
            return false;
    }
    return true;
}

QByteArray parentOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// Where a folder's descriptor leads now, as the kernel names it.
std::optional<QByteArray> whereIs(int fd)
{
    char buf[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf);
    if (n <= 0 || n == ssize_t(sizeof buf) || buf[0] != '/')
        return std::nullopt;
    return QByteArray(buf, int(n));
}

bool writeAll(int fd, const char *p, size_t left)
{
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

bool copyBytes(int in, int out)
{
    for (;;) {
        const ssize_t n = ::sendfile(out, in, nullptr, 1 << 30);
        if (n == 0)
            return true;
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        break; // no sendfile between these two: read and write
    }
    static char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(out, buf, size_t(n)))
            return false;
    }
}

// Owner, mode and times of `st` onto an entry we made.
bool keepAttributes(int fd, const struct stat &st)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::fchown(fd, st.st_uid, st.st_gid) == 0 && ::fchmod(fd, st.st_mode & 07777) == 0
        && ::futimens(fd, times) == 0;
}

// A new file `to` in `destfd`, made by this call, with the content and attributes of the
// file `from` of `srcfd`.
bool copyFileFresh(int srcfd, const QByteArray &from, const struct stat &st, int destfd, const QByteArray &to,
                   QString *why)
{
    const int in = ::openat(srcfd, from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return fail(why, QString::fromUtf8(from));
    const int out = ::openat(destfd, to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return fail(why, QString::fromUtf8(to));
    }
    bool ok = copyBytes(in, out) && keepAttributes(out, st) && ::fsync(out) == 0;
    if (!ok)
        fail(why, QString::fromUtf8(to));
    ::close(in);
    if (::close(out) != 0 && ok)
        ok = fail(why, QString::fromUtf8(to));
    if (!ok)
        ::unlinkat(destfd, to.constData(), 0);
    return ok;
}

// A name for a temporary entry beside `name` that nothing has yet.
QByteArray freshName(int dirfd, const QByteArray &name)
{
    for (unsigned n = unsigned(::getpid());; n = n * 1103515245u + 12345u) {
        const QByteArray candidate = '.' + name + ".keldorn-" + QByteArray::number(n % 1000000u);
        struct stat st;
        if (::fstatat(dirfd, candidate.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return candidate;
    }
}

// The copy of a folder into another, entry by entry; an entry already there is replaced.
bool copyFolderInto(int srcfd, int destfd, QString *why);

// The entry `name` of `srcfd` as the entry of the same name in `destfd`.
bool copyEntry(int srcfd, int destfd, const QByteArray &name, QString *why)
{
    struct stat st;
    if (::fstatat(srcfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(why, QString::fromUtf8(name));
    struct stat there;
    const bool taken = ::fstatat(destfd, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0;

    if (S_ISDIR(st.st_mode)) {
        int sub = -1;
        if (taken && S_ISDIR(there.st_mode)) {
            sub = openDirAt(destfd, name);
        } else {
            // A link or a file where the folder goes is taken away, never followed.
            if (taken && ::unlinkat(destfd, name.constData(), 0) != 0)
                return fail(why, QString::fromUtf8(name));
            if (::mkdirat(destfd, name.constData(), 0700) != 0)
                return fail(why, QString::fromUtf8(name));
            sub = openDirAt(destfd, name);
        }
        if (sub < 0)
            return fail(why, QString::fromUtf8(name));
        const int src = openDirAt(srcfd, name);
        bool ok = src >= 0 && copyFolderInto(src, sub, why);
        if (src >= 0)
            ::close(src);
        ok = ok && keepAttributes(sub, st);
        ::close(sub);
        return ok;
    }
    if (taken) {
        if (S_ISDIR(there.st_mode)) {
            errno = EISDIR;
            return fail(why, QString::fromUtf8(name));
        }
        if (::unlinkat(destfd, name.constData(), 0) != 0)
            return fail(why, QString::fromUtf8(name));
    }
    if (S_ISREG(st.st_mode))
        return copyFileFresh(srcfd, name, st, destfd, name, why);
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlinkat(srcfd, name.constData(), target, sizeof target - 1);
        if (n < 0)
            return fail(why, QString::fromUtf8(name));
        target[n] = '\0';
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::symlinkat(target, destfd, name.constData()) != 0
            || ::fchownat(destfd, name.constData(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(why, QString::fromUtf8(name));
        ::utimensat(destfd, name.constData(), times, AT_SYMLINK_NOFOLLOW);
        return true;
    }
    return true; // sockets, pipes and devices have no place in a copy of logs or backups
}

bool copyFolderInto(int srcfd, int destfd, QString *why)
{
    for (const QByteArray &n : namesIn(srcfd)) {
        if (!copyEntry(srcfd, destfd, n, why))
            return false;
    }
    return true;
}

bool chmodTreeAt(int dirfd, const QByteArray &name, mode_t mode)
{
    struct stat st;
    if (::fstatat(dirfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return true;
    bool ok = true;
    if (S_ISDIR(st.st_mode)) {
        const int sub = openDirAt(dirfd, name);
        if (sub < 0)
            return false;
        for (const QByteArray &n : namesIn(sub))
            ok = chmodTreeAt(sub, n, mode) && ok;
        ok = ::fchmod(sub, mode) == 0 && ok;
        ::close(sub);
        return ok;
    }
    // Without following a link, should the entry have become one meanwhile.
    if (::fchmodat(dirfd, name.constData(), mode, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == EOPNOTSUPP && ok;
    return ok;
}

} // namespace

// ---- Folder -----------------------------------------------------------------------------

Folder::~Folder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

Folder::Folder(Folder &&other) noexcept : fd_(other.fd_), path_(std::move(other.path_))
{
    other.fd_ = -1;
}

Folder &Folder::operator=(Folder &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

std::optional<Folder> Folder::open(const QString &path, QString *why)
{
    const int fd = ::open(bytes(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fail(why, path);
        return std::nullopt;
    }
    return Folder(fd, path);
}

std::optional<Folder> Folder::makeFresh(const QString &name, mode_t mode, QString *why) const
{
    const QByteArray n = bytes(name);
    const QString shown = path_ + QLatin1Char('/') + name;
    if (::mkdirat(fd_, n.constData(), mode) != 0) {
        fail(why, shown);
        return std::nullopt;
    }
    const int fd = openDirAt(fd_, n);
    if (fd < 0) {
        fail(why, shown);
        return std::nullopt;
    }
    return Folder(fd, shown);
}

std::optional<Folder> Folder::sub(const QString &name, QString *why) const
{
    const QString shown = path_ + QLatin1Char('/') + name;
    const int fd = openDirAt(fd_, bytes(name));
    if (fd < 0) {
        fail(why, shown);
        return std::nullopt;
    }
    return Folder(fd, shown);
}

bool Folder::has(const QString &name) const
{
    struct stat st;
    return ::fstatat(fd_, bytes(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// ---- Staging ----------------------------------------------------------------------------

std::optional<Staging> Staging::near(const Folder &target, const QString &label, QString *why)
{
    struct stat st;
    std::optional<QByteArray> where = whereIs(target.fd());
    QByteArray parent;
    if (where && ::fstat(target.fd(), &st) == 0) {
        for (QByteArray p = *where;; p = parentOf(p)) {
            struct stat pst;
            if (::lstat(p.constData(), &pst) == 0 && pst.st_dev == st.st_dev && rootOnlyChain(p)) {
                parent = p;
                break;
            }
            if (p == "/")
                break;
        }
    }
    if (parent.isEmpty()) {
        parent = "/var/tmp";
        if (!rootOnlyChain(parent)) {
            errno = EPERM;
            fail(why, QStringLiteral("/var/tmp"));
            return std::nullopt;
        }
    }
    QByteArray name = (parent == "/" ? QByteArray() : parent) + "/.keldorn-" + bytes(label) + ".XXXXXX";
    if (!::mkdtemp(name.data())) {
        fail(why, QString::fromUtf8(name));
        return std::nullopt;
    }
    std::optional<Folder> f = Folder::open(QString::fromUtf8(name), why);
    if (!f) {
        ::rmdir(name.constData());
        return std::nullopt;
    }
    return Staging(std::move(*f));
}

Staging::~Staging()
{
    remove();
}

Staging &Staging::operator=(Staging &&other) noexcept
{
    if (this != &other) {
        remove();
        folder_ = std::move(other.folder_);
    }
    return *this;
}

void Staging::remove()
{
    if (folder_.fd() < 0)
        return;
    for (const QByteArray &n : namesIn(folder_.fd()))
        removeTree(folder_.fd(), n);
    ::rmdir(bytes(folder_.path()).constData());
    folder_ = Folder();
}

// ---- Moves, modes, copies -----------------------------------------------------------------

bool moveInto(const Staging &from, const QString &name, const Folder &target, const QString &as, bool replace,
              QString *why)
{
    const QByteArray n = bytes(name);
    const QByteArray to = bytes(as);
    const QString shown = target.path() + QLatin1Char('/') + as;
    const int src = from.folder().fd();
    if (::renameat2(src, n.constData(), target.fd(), to.constData(), replace ? 0 : RENAME_NOREPLACE) == 0)
        return true;
    // Another file system, or one that knows no exclusive rename: copied, each piece fresh.
    if (errno != EXDEV && errno != EINVAL)
        return fail(why, shown);
    struct stat st;
    if (::fstatat(src, n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(why, QString::fromUtf8(n));
    if (S_ISDIR(st.st_mode)) {
        if (replace) {
            errno = EISDIR;
            return fail(why, shown);
        }
        if (::mkdirat(target.fd(), to.constData(), 0700) != 0)
            return fail(why, shown);
        const int dest = openDirAt(target.fd(), to);
        const int srcDir = openDirAt(src, n);
        bool ok = dest >= 0 && srcDir >= 0 && copyFolderInto(srcDir, dest, why) && keepAttributes(dest, st);
        if (dest < 0 || srcDir < 0)
            fail(why, shown);
        if (srcDir >= 0)
            ::close(srcDir);
        if (!ok && dest >= 0) {
            // A half copy is no backup: what this call made goes, through its own descriptor.
            for (const QByteArray &made : namesIn(dest))
                removeTree(dest, made);
            ::unlinkat(target.fd(), to.constData(), AT_REMOVEDIR);
        }
        if (dest >= 0)
            ::close(dest);
        if (!ok)
            return false;
    } else {
        // A fresh file beside the name, then renamed onto it: the name is never written through.
        const QByteArray temp = freshName(target.fd(), to);
        if (!copyFileFresh(src, n, st, target.fd(), temp, why))
            return false;
        if (::renameat2(target.fd(), temp.constData(), target.fd(), to.constData(), replace ? 0 : RENAME_NOREPLACE)
                != 0
            && !(errno == EINVAL && replace && ::renameat(target.fd(), temp.constData(), target.fd(), to.constData()) == 0)) {
            fail(why, shown);
            ::unlinkat(target.fd(), temp.constData(), 0);
            return false;
        }
    }
    removeTree(src, n);
    return true;
}

bool chmodTree(const Folder &folder, const QString &name, mode_t mode)
{
    return chmodTreeAt(folder.fd(), bytes(name), mode);
}

bool chown(const Folder &folder, const QString &name, uid_t uid, gid_t gid)
{
    return ::fchownat(folder.fd(), bytes(name).constData(), uid, gid, AT_SYMLINK_NOFOLLOW) == 0;
}

bool copyTree(const QString &source, const Folder &target, const QString &name, QString *why)
{
    const int src = ::open(bytes(source).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (src < 0)
        return fail(why, source);
    struct stat st;
    bool ok = ::fstat(src, &st) == 0;
    // The copy's own folder: an earlier copy is merged into; anything else at the name goes.
    const QByteArray n = bytes(name);
    struct stat there;
    int dest = -1;
    if (ok && ::fstatat(target.fd(), n.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(there.st_mode))
            dest = openDirAt(target.fd(), n);
        else if (::unlinkat(target.fd(), n.constData(), 0) == 0 && ::mkdirat(target.fd(), n.constData(), 0700) == 0)
            dest = openDirAt(target.fd(), n);
    } else if (ok && ::mkdirat(target.fd(), n.constData(), 0700) == 0) {
        dest = openDirAt(target.fd(), n);
    }
    if (ok && dest < 0)
        ok = fail(why, target.path() + QLatin1Char('/') + name);
    ok = ok && copyFolderInto(src, dest, why) && keepAttributes(dest, st);
    if (dest >= 0)
        ::close(dest);
    ::close(src);
    return ok;
}

bool removeEmptyFolder(const Folder &folder, const QString &name)
{
    return ::unlinkat(folder.fd(), bytes(name).constData(), AT_REMOVEDIR) == 0;
}

bool renameFree(const Folder &folder, const QString &from, const QString &to)
{
    const QByteArray f = bytes(from), t = bytes(to);
    if (::renameat2(folder.fd(), f.constData(), folder.fd(), t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL || folder.has(to))
        return false;
    return ::renameat(folder.fd(), f.constData(), folder.fd(), t.constData()) == 0;
}

} // namespace places

#include "places.h"
#include "syserror.h"

#include <QList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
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
        *why = what + QStringLiteral(": ") + sysError(errno);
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

// What one copy of a tree keeps for itself.
struct Copy {
    mode_t madeMode; // what the copy makes gets this mode at its end (0: the original's)
    QString *why;
    bool *whileReading; // set when the failure was in the source, not in the copy
};

// A failure in the source: what the copy reads, not what it makes.
bool failReading(const Copy &copy, const QString &what)
{
    if (copy.whileReading)
        *copy.whileReading = true;
    return fail(copy.why, what);
}

// Owner, mode and times of the original onto an entry this copy made. A file system that
// stores no owners or modes (exFAT, FAT, CIFS) refuses them, which costs the copy nothing.
void keepAttributes(int fd, const struct stat &st, const Copy &copy)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)!::fchown(fd, st.st_uid, st.st_gid);
    (void)!::fchmod(fd, copy.madeMode ? copy.madeMode : st.st_mode & 07777);
    (void)!::futimens(fd, times);
}

QString pathIn(const QString &folder, const QByteArray &name)
{
    return folder + QLatin1Char('/') + QString::fromUtf8(name);
}

// The entry `name` of `dirfd` if it is still the one held by `fd`.
bool removeIfSame(int dirfd, const QByteArray &name, int fd)
{
    struct stat held, there;
    if (::fstat(fd, &held) != 0 || ::fstatat(dirfd, name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0
        || held.st_dev != there.st_dev || held.st_ino != there.st_ino)
        return false;
    if (S_ISDIR(held.st_mode)) {
        for (const QByteArray &inside : namesIn(fd))
            removeTree(fd, inside);
        return ::unlinkat(dirfd, name.constData(), AT_REMOVEDIR) == 0;
    }
    return ::unlinkat(dirfd, name.constData(), 0) == 0;
}

// A new file `name` in `destfd`, made by this call, with the content and attributes of the
// file `name` of `srcfd`, on its disk when this returns.
bool copyFileFresh(int srcfd, const QString &from, const QByteArray &name, const struct stat &st, int destfd,
                   const QString &shown, const Copy &copy)
{
    const int in = ::openat(srcfd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return failReading(copy, pathIn(from, name));
    const int out = ::openat(destfd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return fail(copy.why, pathIn(shown, name));
    }
    bool ok = copyBytes(in, out);
    if (ok)
        keepAttributes(out, st, copy);
    ok = ok && ::fsync(out) == 0;
    if (!ok)
        fail(copy.why, pathIn(shown, name));
    ::close(in);
    if (!ok)
        removeIfSame(destfd, name, out);
    if (::close(out) != 0 && ok) {
        ok = fail(copy.why, pathIn(shown, name));
        ::unlinkat(destfd, name.constData(), 0);
    }
    return ok;
}

// The copy of a folder into another, entry by entry; an entry already there is replaced.
// `from` and `shown` are the two folders' paths, for the warnings.
bool copyFolderInto(int srcfd, const QString &from, int destfd, const QString &shown, const Copy &copy);

// The entry `name` of `srcfd` as the entry of the same name in `destfd`.
bool copyEntry(int srcfd, const QString &from, int destfd, const QByteArray &name, const QString &shown,
               const Copy &copy)
{
    struct stat st;
    if (::fstatat(srcfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return failReading(copy, pathIn(from, name));
    struct stat there;
    const bool taken = ::fstatat(destfd, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0;

    if (S_ISDIR(st.st_mode)) {
        bool made = false;
        if (!taken || !S_ISDIR(there.st_mode)) {
            // A link or a file where the folder goes is taken away, never followed.
            if (taken && ::unlinkat(destfd, name.constData(), 0) != 0)
                return fail(copy.why, pathIn(shown, name));
            if (::mkdirat(destfd, name.constData(), 0700) != 0)
                return fail(copy.why, pathIn(shown, name));
            made = true;
        }
        const int sub = openDirAt(destfd, name);
        if (sub < 0)
            return fail(copy.why, pathIn(shown, name));
        const int src = openDirAt(srcfd, name);
        bool ok = src >= 0 && copyFolderInto(src, pathIn(from, name), sub, pathIn(shown, name), copy);
        if (src < 0)
            failReading(copy, pathIn(from, name));
        else
            ::close(src);
        // A folder that was there keeps what it had; only a folder this copy made gets modes.
        if (ok && made)
            keepAttributes(sub, st, copy);
        ok = ok && (::fsync(sub) == 0 || fail(copy.why, pathIn(shown, name)));
        ::close(sub);
        return ok;
    }
    if (taken) {
        if (S_ISDIR(there.st_mode)) {
            errno = EISDIR;
            return fail(copy.why, pathIn(shown, name));
        }
        // Replaced as a whole, never written through: a hard link keeps its other name's file.
        if (::unlinkat(destfd, name.constData(), 0) != 0)
            return fail(copy.why, pathIn(shown, name));
    }
    if (S_ISREG(st.st_mode))
        return copyFileFresh(srcfd, from, name, st, destfd, shown, copy);
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlinkat(srcfd, name.constData(), target, sizeof target - 1);
        if (n < 0)
            return failReading(copy, pathIn(from, name));
        target[n] = '\0';
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::symlinkat(target, destfd, name.constData()) != 0)
            return fail(copy.why, pathIn(shown, name));
        (void)!::fchownat(destfd, name.constData(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
        ::utimensat(destfd, name.constData(), times, AT_SYMLINK_NOFOLLOW);
        return true;
    }
    return true; // sockets, pipes and devices have no place in a copy of logs
}

bool copyFolderInto(int srcfd, const QString &from, int destfd, const QString &shown, const Copy &copy)
{
    for (const QByteArray &n : namesIn(srcfd)) {
        if (!copyEntry(srcfd, from, destfd, n, shown, copy))
            return false;
    }
    return true;
}

} // namespace

// ---- Descriptors ------------------------------------------------------------------------

Fd::~Fd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

Fd &Fd::operator=(Fd &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

int Fd::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool Fd::close()
{
    if (fd_ < 0)
        return true;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || errno == EINTR;
}

QString kindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("символическая ссылка");
    if (S_ISFIFO(mode))
        return QStringLiteral("именованный канал");
    if (S_ISDIR(mode))
        return QStringLiteral("каталог");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("файл устройства");
    if (S_ISSOCK(mode))
        return QStringLiteral("сокет");
    return QStringLiteral("не обычный файл");
}

namespace {

Fd checkedRegular(int fd, int dirfd, const QByteArray &name, const QString &shown, QString *why)
{
    if (fd < 0) {
        // A link at the name is refused by O_NOFOLLOW: say what it is.
        struct stat st;
        if (errno == ELOOP && ::fstatat(dirfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && why) {
            *why = shown + QStringLiteral(": ") + kindOf(st.st_mode);
            return Fd();
        }
        fail(why, shown);
        return Fd();
    }
    Fd held(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        fail(why, shown);
        return Fd();
    }
    if (!S_ISREG(st.st_mode)) {
        if (why)
            *why = shown + QStringLiteral(": ") + kindOf(st.st_mode);
        return Fd();
    }
    // Reads of a regular file never wait; the flag only kept the open from waiting on a pipe.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        fail(why, shown);
        return Fd();
    }
    return held;
}

constexpr int ReadOnce = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

} // namespace

Fd openRegular(const Folder &folder, const QString &name, QString *why)
{
    const QByteArray n = bytes(name);
    return checkedRegular(::openat(folder.fd(), n.constData(), ReadOnce), folder.fd(), n,
                          folder.path() + QLatin1Char('/') + name, why);
}

Fd openRegular(const QString &path, QString *why)
{
    const QByteArray p = bytes(path);
    return checkedRegular(::open(p.constData(), ReadOnce), AT_FDCWD, p, path, why);
}

bool isRegularFile(const QString &path, QString *why)
{
    struct stat st;
    if (::stat(bytes(path).constData(), &st) != 0)
        return fail(why, path);
    if (S_ISREG(st.st_mode))
        return true;
    if (why)
        *why = path + QStringLiteral(": ") + kindOf(st.st_mode);
    return false;
}

bool flush(int fd, QString *why, const QString &what)
{
    if (::fsync(fd) == 0)
        return true;
    return fail(why, what);
}

bool removeMade(const Folder &folder, const QString &name, int made)
{
    return removeIfSame(folder.fd(), bytes(name), made);
}

bool closeMade(const Folder &folder, const QString &name, Fd &made, QString *why)
{
    struct stat held;
    const bool known = ::fstat(made.get(), &held) == 0;
    if (made.close())
        return true;
    fail(why, folder.path() + QLatin1Char('/') + name);
    struct stat there;
    const QByteArray n = bytes(name);
    if (known && ::fstatat(folder.fd(), n.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
        && there.st_dev == held.st_dev && there.st_ino == held.st_ino)
        ::unlinkat(folder.fd(), n.constData(), 0);
    return false;
}

std::optional<QString> unusedName(const Folder &folder, const QString &prefix, QString *why)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[12];
        if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
            fail(why, folder.path());
            return std::nullopt;
        }
        QByteArray name = bytes(prefix);
        for (unsigned char r : random)
            name += letters[r % (sizeof letters - 1)];
        struct stat st;
        if (::fstatat(folder.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue; // taken: another try
        if (errno != ENOENT) {
            fail(why, folder.path() + QLatin1Char('/') + QString::fromUtf8(name));
            return std::nullopt;
        }
        return QString::fromUtf8(name);
    }
    errno = EEXIST;
    fail(why, folder.path());
    return std::nullopt;
}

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

Fd Folder::makeFile(const QString &name, QString *why) const
{
    const int fd = ::openat(fd_, bytes(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(why, path_ + QLatin1Char('/') + name);
    return Fd(fd);
}

bool Folder::rootsOwn() const
{
    struct stat st;
    return ::fstat(fd_, &st) == 0 && st.st_uid == 0;
}

bool Folder::has(const QString &name) const
{
    struct stat st;
    return ::fstatat(fd_, bytes(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

namespace {

// Only root may add, remove or rename entries of such a folder: a link in it is root's own.
bool rootsAlone(const struct stat &st)
{
    return st.st_uid == 0 && (st.st_mode & S_IWOTH) == 0 && ((st.st_mode & S_IWGRP) == 0 || st.st_gid == 0);
}

QStringList partsOf(const QString &path)
{
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts;
}

} // namespace

std::optional<Folder> Folder::reach(const QString &path, QString *why)
{
    // errno tells the caller what failed, also after the warning's text is made.
    const auto refuse = [why](const QString &what, int err) -> std::optional<Folder> {
        errno = err;
        fail(why, what);
        errno = err;
        return std::nullopt;
    };
    if (!path.startsWith(QLatin1Char('/')))
        return refuse(path, EINVAL);
    Fd at(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at)
        return refuse(QStringLiteral("/"), errno);
    bool trusted = true;
    QStringList left = partsOf(path);
    QString walked; // the path as reached so far, for the warnings
    int links = 0;
    while (!left.isEmpty()) {
        const QString part = left.takeFirst();
        const QByteArray n = bytes(part);
        const QString shown = walked + QLatin1Char('/') + part;
        struct stat st;
        if (::fstatat(at.get(), n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return refuse(shown, errno);
        if (S_ISLNK(st.st_mode)) {
            if (!trusted) {
                std::optional<Folder> none = refuse(shown, ELOOP);
                if (why)
                    *why = shown + QStringLiteral(": символическая ссылка в каталоге, который может изменить другая учетная запись");
                errno = ELOOP;
                return none;
            }
            char target[4096];
            const ssize_t len = ::readlinkat(at.get(), n.constData(), target, sizeof target - 1);
            if (len < 0 || ++links > 40)
                return refuse(shown, len < 0 ? errno : ELOOP);
            const QString to = QString::fromUtf8(target, int(len));
            left = partsOf(to) + left;
            if (to.startsWith(QLatin1Char('/'))) {
                at = Fd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                walked.clear();
                if (!at)
                    return refuse(QStringLiteral("/"), errno);
            }
            continue;
        }
        // Opened without following a link: a link put there since the look above is refused.
        Fd next(::openat(at.get(), n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next || ::fstat(next.get(), &st) != 0)
            return refuse(shown, errno);
        trusted = trusted && rootsAlone(st);
        at = std::move(next);
        walked = shown;
    }
    return Folder(at.release(), path);
}

std::optional<Folder> Folder::makePrivate(const QString &prefix, uid_t uid, gid_t gid, QString *name, QString *why) const
{
    const std::optional<QString> fresh = unusedName(*this, prefix, why);
    if (!fresh)
        return std::nullopt;
    std::optional<Folder> made = makeFresh(*fresh, 0700, why);
    if (!made)
        return std::nullopt;
    // Another account that may rename entries here could have put its own folder at the name
    // between the mkdir and the open: only an empty folder of root's, in this folder, is ours.
    struct stat st, up, here;
    const bool ours = ::fstat(made->fd(), &st) == 0 && st.st_uid == ::geteuid() && ::fstat(fd_, &here) == 0
        && ::fstatat(made->fd(), "..", &up, 0) == 0 && up.st_dev == here.st_dev && up.st_ino == here.st_ino
        && namesIn(*made).isEmpty();
    if (!ours) {
        if (why)
            *why = made->path() + QStringLiteral(": каталог подменен другой учетной записью");
        return std::nullopt;
    }
    if (::fchown(made->fd(), uid, gid) != 0 || ::fchmod(made->fd(), 0700) != 0) {
        fail(why, made->path());
        removeIfSame(fd_, bytes(*fresh), made->fd());
        return std::nullopt;
    }
    *name = *fresh;
    return made;
}

QList<QByteArray> namesIn(const Folder &folder)
{
    return namesIn(folder.fd());
}

// ---- Copies -------------------------------------------------------------------------------

bool copyTree(const QString &source, const Folder &target, const QString &name, mode_t madeMode, QString *why,
              bool *whileReading)
{
    if (whileReading)
        *whileReading = false;
    const Copy copy {madeMode, why, whileReading};
    const int src = ::open(bytes(source).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (src < 0)
        return failReading(copy, source);
    struct stat st;
    bool ok = ::fstat(src, &st) == 0 || failReading(copy, source);
    // The copy's own folder: an earlier copy is merged into; anything else at the name goes.
    const QByteArray n = bytes(name);
    const QString shown = target.path() + QLatin1Char('/') + name;
    struct stat there;
    bool made = false;
    if (ok && ::fstatat(target.fd(), n.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(there.st_mode))
        ok = ::unlinkat(target.fd(), n.constData(), 0) == 0 || fail(why, shown);
    if (ok && ::mkdirat(target.fd(), n.constData(), 0700) == 0)
        made = true;
    else if (ok && errno != EEXIST)
        ok = fail(why, shown);
    const int dest = ok ? openDirAt(target.fd(), n) : -1;
    if (ok && dest < 0)
        ok = fail(why, shown);
    ok = ok && copyFolderInto(src, source, dest, shown, copy);
    if (ok && made)
        keepAttributes(dest, st, copy);
    // On its disk before the box says so, the copy's entry in the target too.
    ok = ok && (::fsync(dest) == 0 || fail(why, shown)) && (::fsync(target.fd()) == 0 || fail(why, target.path()));
    if (!ok && made && dest >= 0)
        removeIfSame(target.fd(), n, dest); // no half copy of what this call made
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

bool copyInto(int from, const Folder &folder, const QString &name, QString *why)
{
    Fd out = folder.makeFile(name, why);
    if (!out)
        return false;
    const QString shown = folder.path() + QLatin1Char('/') + name;
    bool ok = copyBytes(from, out.get()) || fail(why, shown);
    ok = ok && flush(out.get(), why, shown);
    if (!ok) {
        removeMade(folder, name, out.get());
        return false;
    }
    if (!closeMade(folder, name, out, why))
        return false;
    return flush(folder.fd(), why, folder.path());
}

} // namespace places

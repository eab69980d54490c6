/*
 * Reads and writes small files with raw POSIX calls, and turns errno into text through sysError
 * when the caller passes an error string. replace, replaceLine, append and empty all go through
 * one private write: it opens the file, creating it if needed, writes every byte and closes it.
 * writeWhole instead writes a hidden temporary file beside the target, syncs it and renames it
 * over the target. readWhole reads the whole file into memory and decodes it as UTF-8; readFirst
 * and readFirstLine trim that result.
 */
#include "fileops.h"
#include "syserror.h"

#include <QByteArray>
#include <QVector>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

// Loops until every byte is written, because write may take fewer bytes than asked. A call
// interrupted by EINTR is retried; any other error returns false with errno left set for the
// caller.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool write(const QString &path, const QByteArray &bytes, int flags, mode_t newFileMode, QString *error = nullptr)
{
    // Stores the system's text for err when an error string was given, and always returns false,
    // so each failure path can return its result directly.
    const auto failed = [error](int err) {
        if (error)
            *error = sysError(err);
        return false;
    };
    const QByteArray name = path.toUtf8();
    // O_EXCL first, so that only a file this call creates gets the exact mode.
    int fd = -1;
    bool created = false;
    // With an exact mode, the file is first created with O_EXCL at 0600. If that open fails, for
    // example because the file already exists, the plain open below uses the existing file without
    // touching its mode.
    if (newFileMode != DefaultMode) {
        fd = ::open(name.constData(), flags | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        created = fd >= 0;
    }
    if (fd < 0)
        fd = ::open(name.constData(), flags | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return failed(errno);
    if (created && ::fchmod(fd, newFileMode) != 0) {
        const int err = errno;
        ::close(fd);
        return failed(err);
    }
    // A close error is reported only when the write succeeded, so the first error is the one kept.
    int err = writeAll(fd, bytes) ? 0 : errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    return err == 0 || failed(err);
}

} // namespace

bool replace(const QString &path, const QString &value, mode_t newFileMode, QString *error)
{
    return write(path, value.toUtf8(), O_WRONLY | O_TRUNC, newFileMode, error);
}

bool replaceLine(const QString &path, const QString &value, mode_t newFileMode)
{
    return write(path, value.toUtf8() + '\n', O_WRONLY | O_TRUNC, newFileMode);
}

bool append(const QString &path, const QString &value)
{
    return write(path, value.toUtf8() + '\n', O_WRONLY | O_APPEND, DefaultMode);
}

bool empty(const QString &path)
{
    return write(path, QByteArray(), O_WRONLY | O_TRUNC, DefaultMode);
}

bool writeWhole(const QString &path, const QByteArray &bytes, mode_t newFileMode, QString *error)
{
    const auto fail = [error](int err) {
        if (error)
            *error = sysError(err);
        return false;
    };
    const QByteArray name = path.toUtf8();
    const int slash = name.lastIndexOf('/');
    // The target's folder is "." for a bare name, "/" for "/x", and otherwise everything before
    // the last slash. For example, "/etc/cron.d/job" gives "/etc/cron.d" and the temporary name
    // "/etc/cron.d/.job.XXXXXX".
    const QByteArray dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
    // A dot first: cron skips such a name in /etc/cron.d/, and ls does not show it.
    QByteArray temp = dir + "/." + name.mid(slash + 1) + ".XXXXXX";

    mode_t mode = newFileMode;
    struct stat st;
    // An existing regular file keeps its permission bits, and lstat does not follow a link here.
    // Otherwise DefaultMode becomes 0666 less the umask, which is read by setting it and restoring
    // it; umask 022 gives 0644.
    if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else if (mode == DefaultMode) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // O_EXCL, mode 0600
    if (fd < 0)
        return fail(errno);
    int err = 0;
    // fsync comes before the rename, so the data is already on the disk when the new name appears.
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(temp.constData(), name.constData()) != 0)
        err = errno;
    // On any failure the temporary file is removed and the target keeps its old content.
    if (err) {
        ::unlink(temp.constData());
        return fail(err);
    }
    // The rename itself on the disk, so that a power cut cannot bring the old file back.
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

std::optional<QString> readWhole(const QString &path, QString *error)
{
    const QByteArray name = path.toUtf8();
    int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = sysError(errno);
        return std::nullopt;
    }
    QByteArray bytes;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = sysError(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buf, int(n));
    }
    ::close(fd);
    // Bytes that are not valid UTF-8 are decoded with replacement characters and do not cause an
    // error.
    return QString::fromUtf8(bytes);
}

std::optional<QString> readFirst(const QString &path, int characters, QString *error)
{
    auto whole = readWhole(path, error);
    if (!whole)
        return std::nullopt;
    return leftCharacters(*whole, characters);
}

std::optional<QString> readFirstLine(const QString &path, QString *error)
{
    auto whole = readWhole(path, error);
    if (!whole)
        return std::nullopt;
    // Without an LF the whole content is the first line; a CR before the LF is kept.
    const int end = whole->indexOf(QLatin1Char('\n'));
    return end < 0 ? *whole : whole->left(end);
}

QString leftCharacters(const QString &text, int n)
{
    // Count characters, not UTF-16 units, so that no surrogate pair is cut in half.
    const QVector<uint> ucs4 = text.toUcs4();
    return QString::fromUcs4(ucs4.constData(), std::min<int>(n, ucs4.size()));
}

bool exists(const QString &path)
{
    struct stat st;
    // stat follows links, so a dangling link counts as absent.
    return ::stat(path.toUtf8().constData(), &st) == 0;
}

} // namespace files

#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <sys/types.h>

// Root's work in folders that other accounts may control: a teacher's folder chosen as a
// backup target, the database folder that the account firebird owns. Any name in such a
// folder may already be a link, or may become one between two calls. So a folder is opened
// once and then worked through by its descriptor; what an operation makes is made fresh and
// never through a link, on the disk the administrator chose; and another account's file is
// read once, through a descriptor checked to be a regular file.
namespace places {

// A descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(Fd &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd &operator=(Fd &&other) noexcept;
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now; false when the close reported an error (a write that did not reach the disk).
    bool close();
    // Hands the descriptor over: the caller closes it.
    int release();

private:
    int fd_ = -1;
};

// A folder held open by its descriptor. The path is kept only for messages.
class Folder {
public:
    Folder() = default;
    ~Folder();
    Folder(Folder &&other) noexcept;
    Folder &operator=(Folder &&other) noexcept;
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    // The folder at `path` as it is now; links on the way are followed, since the path is
    // the administrator's own choice. Nothing when it is no folder; `why` tells.
    static std::optional<Folder> open(const QString &path, QString *why = nullptr);
    // The folder at the absolute `path`, reached from "/" one name at a time: a link is
    // followed only inside folders that root alone may change (root's, no write for others),
    // and from the first folder another account may change on, every step is taken without
    // following a link. So an account that owns a folder on the way (firebird owns
    // /var/bases, say) cannot point the rest of the path elsewhere. A link there: nothing,
    // `why` names it and errno is ELOOP; errno tells any other failure (ENOENT: no such folder).
    static std::optional<Folder> reach(const QString &path, QString *why = nullptr);

    int fd() const { return fd_; }
    const QString &path() const { return path_; }

    // A new folder of that name inside this one, made by this call (never an entry that was
    // there), opened without following a link. Nothing when the name is taken.
    std::optional<Folder> makeFresh(const QString &name, mode_t mode, QString *why = nullptr) const;
    // An existing folder inside this one, not through a link.
    std::optional<Folder> sub(const QString &name, QString *why = nullptr) const;

    // A new folder inside this one under a fresh name (`prefix` and random letters, given
    // back in `name`), made by root and checked to be that one (empty, root's, in this
    // folder), then given to `uid`:`gid` with mode 0700: a private place where a program of
    // that account alone may make files, on this folder's own disk. Nothing when it could
    // not be made or was swapped before it was opened; `why` tells.
    std::optional<Folder> makePrivate(const QString &prefix, uid_t uid, gid_t gid, QString *name,
                                      QString *why = nullptr) const;

    // Any entry at the name, a link included (the link itself, not what it leads to).
    bool has(const QString &name) const;

    // A new file of that name, made by this call with O_EXCL (never an entry that was there,
    // never through a link), root's alone while it is written.
    Fd makeFile(const QString &name, QString *why = nullptr) const;

    // The folder's own entry was made by root and is root's: only then does root give it
    // modes. A file system that stores no owners (exFAT, FAT, CIFS) shows another account as
    // the owner of everything, and stores no modes either.
    bool rootsOwn() const;

private:
    Folder(int fd, QString path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    QString path_;
};

// What stands at a name where a regular file was wanted, in the words of a warning
// ("символическая ссылка", "именованный канал", "каталог" ...).
QString kindOf(mode_t mode);

// The names in a folder, "." and ".." left out, as the file system has them.
QList<QByteArray> namesIn(const Folder &folder);

// Opens another account's file once, to read what it holds now: never through a link at its
// name, never waiting on a pipe or a device, and only a regular file. From then on it is read
// through this descriptor alone, never by its name again. `why` says what stood there.
Fd openRegular(const Folder &folder, const QString &name, QString *why = nullptr);
// The same for a path the administrator chose: links on the way are the administrator's; at
// the last name none is followed.
Fd openRegular(const QString &path, QString *why = nullptr);

// The database file at `path`, links followed as gbak follows them, is a regular file: a
// named pipe there would keep gbak waiting for ever. `why` says what stands there instead.
bool isRegularFile(const QString &path, QString *why = nullptr);

// Flushes what was written through `fd` to its disk. A file that reached the disk and a
// folder whose new entry did are what a pulled USB stick or a power cut cannot take away.
bool flush(int fd, QString *why = nullptr, const QString &what = QString());

// The entry `name` of `folder`, if it is still the file or folder held by `made`: what root
// made goes, never an entry another account put at that name meanwhile.
bool removeMade(const Folder &folder, const QString &name, int made);

// Closes the file `name` of `folder` that root made and holds as `made`; when the close
// reports an error (a write that did not reach the disk), the file is removed while the name
// still holds it, and `why` says so.
bool closeMade(const Folder &folder, const QString &name, Fd &made, QString *why = nullptr);

// A name that nothing in `folder` has yet: `prefix` and random letters. Nothing after a few
// tries, or at once on any error but a name that is taken.
std::optional<QString> unusedName(const Folder &folder, const QString &prefix, QString *why = nullptr);

// Copies the folder `source` into `target` as `name`, with the owners, modes and times of the
// originals where the target's file system keeps them, merging into a folder of that name
// that is already there: a file of the same name is replaced by a fresh one, never written
// through; a link or a file where a folder is wanted is replaced by a folder; whatever else
// is there stays as it is. What this call makes, and only that, gets `madeMode` (0: the
// original's). Every file and folder is on its disk when this returns; a copy that failed
// takes away the folder it made. Links inside the source are copied as links. `why` names the
// whole path that failed; `whileReading` tells whether it was in `source` or in the copy.
bool copyTree(const QString &source, const Folder &target, const QString &name, mode_t madeMode,
              QString *why = nullptr, bool *whileReading = nullptr);

// Removes the entry `name` of `folder` if it is an empty folder; anything else stays.
bool removeEmptyFolder(const Folder &folder, const QString &name);

// Renames within one folder; never replaces an entry that is there.
bool renameFree(const Folder &folder, const QString &from, const QString &to);

// A new file `name` in `folder`, made by this call with O_EXCL and never through a link,
// root's alone, holding the bytes read from `from` (from its offset to its end) and on its
// disk, its entry too, when this returns. A copy that failed takes away the file it made.
bool copyInto(int from, const Folder &folder, const QString &name, QString *why = nullptr);

} // namespace places

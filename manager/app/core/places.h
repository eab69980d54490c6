#pragma once
#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

// Root's work in folders that other accounts may control: a teacher's folder chosen as a
// backup target, the database folder that the account firebird owns. Any name in such a
// folder may already be a link, or may become one between two calls. So a folder is opened
// once and then worked through by its descriptor; what an operation makes is made fresh and
// never through a link; and where an external program (gbak) must be given a path, the path
// lies in a staging folder that only root can reach, whose result is moved into place.
namespace places {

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

    int fd() const { return fd_; }
    const QString &path() const { return path_; }

    // A new folder of that name inside this one, made by this call (never an entry that was
    // there), opened without following a link. Nothing when the name is taken.
    std::optional<Folder> makeFresh(const QString &name, mode_t mode, QString *why = nullptr) const;
    // An existing folder inside this one, not through a link.
    std::optional<Folder> sub(const QString &name, QString *why = nullptr) const;

    // Any entry at the name, a link included (the link itself, not what it leads to).
    bool has(const QString &name) const;

private:
    Folder(int fd, QString path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    QString path_;
};

// A fresh folder, root's alone, for work whose result goes into `target` afterwards: every
// folder on its path is root's and nobody else can change it, so an external program may be
// given paths inside it. It lies on the target's file system where such a place exists there
// (then the result is moved by a rename), otherwise in /var/tmp. It is removed, with all that
// is left in it, when it goes.
class Staging {
public:
    static std::optional<Staging> near(const Folder &target, const QString &label, QString *why = nullptr);
    ~Staging();
    Staging(Staging &&other) noexcept = default;
    Staging &operator=(Staging &&other) noexcept;
    Staging(const Staging &) = delete;

    const Folder &folder() const { return folder_; }
    QString path(const QString &name) const { return folder_.path() + QLatin1Char('/') + name; }

private:
    explicit Staging(Folder f) : folder_(std::move(f)) {}
    void remove();
    Folder folder_;
};

// Moves the entry `name` of the staging folder into `target` under `as`. Never replaces
// anything when `replace` is false (the name must be free); with `replace`, an entry of that
// name is replaced as a whole, never written through. Across file systems the entry is
// copied (files and folders, through descriptors, each file created fresh) and then removed
// from the staging folder. False, with `why`, when nothing was moved.
bool moveInto(const Staging &from, const QString &name, const Folder &target, const QString &as, bool replace,
              QString *why = nullptr);

// Mode of `name` in `folder` and, for a folder, of everything in it; links are left alone
// and never followed.
bool chmodTree(const Folder &folder, const QString &name, mode_t mode);

// Owner of the entry `name` in `folder`, not through a link.
bool chown(const Folder &folder, const QString &name, uid_t uid, gid_t gid);

// Copies the folder `source` into `target` as `name`, with modes, owners and times, merging
// into a folder of that name that is already there: a file of the same name is replaced by a
// fresh one, never written through; a link where a folder is wanted is replaced by a folder.
// Links inside the source are copied as links.
bool copyTree(const QString &source, const Folder &target, const QString &name, QString *why = nullptr);

// Removes the entry `name` of `folder` if it is an empty folder; anything else stays.
bool removeEmptyFolder(const Folder &folder, const QString &name);

// Renames within one folder; never replaces an entry that is there.
bool renameFree(const Folder &folder, const QString &from, const QString &to);

} // namespace places

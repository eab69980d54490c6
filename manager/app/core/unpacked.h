#pragma once
#include <QString>

// What root does with an archive's contents before anything of them runs: they are made
// root's and writable by root alone, whatever owners and modes the archive recorded, and
// moved where they belong. Links are never followed, whoever made them.
namespace unpacked {

// A new folder under `parent`, named .keldorn-unzip. and six random characters, that only
// root can enter (0700); on the file system of `parent`, so that what is unpacked there
// moves out by renaming. Empty when it could not be made.
[[nodiscard]] QString makePrivateFolder(const QString &parent);

enum class Settled {
    Done,
    Missing, // nothing under that name
    Foreign, // a link, not a folder, or a folder of another account: left as it is
    Failed,  // an entry below could not be changed or read
};

// `folder` must be a real folder of the manager's own account (root); it becomes 0700, and
// every entry below it becomes root's, without write for group and others and without the
// set-user-ID and set-group-ID bits. Links below are left as they are and never followed.
[[nodiscard]] Settled settle(const QString &folder);

// The entry `name` of folder `from`, a real folder, becomes `to`/`name`. What `to` already
// held under that name goes into `from` instead (as .replaced.`name`), to be removed with
// it. Both folders must be root's own: nobody else can change either between the steps.
[[nodiscard]] bool moveFolder(const QString &from, const QString &name, const QString &to);

} // namespace unpacked

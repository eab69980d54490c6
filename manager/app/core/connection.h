#pragma once
#include <QString>
#include <optional>

// The settings of the first tab that the administrator saves: the connection settings of the
// databases, the database folder (the file names follow it directly, so it ends in "/") and
// the SYSDBA password, which backup and restore read each time they run, never the unsaved
// fields; and the manager's own admin password, which the next login asks for.
namespace connection {

struct Settings {
    QString folder;
    QString password;
};

// settings/db_address, then settings/db_password, each whole. A file that cannot be read is
// named in the operations log, and in `unread` with the system's reason.
std::optional<Settings> read(QString *unread = nullptr);

// What a save of the first tab stored.
struct [[nodiscard]] Saved {
    enum class What { ConnectionSettings, AdminPassword };
    What what;
    bool stored; // every file it writes holds the new value
    QString file = {}; // not stored: the file that was not written, empty when nothing was
    QString why = {};  // and the system's reason
};

// Both files, each exactly as given, also the one whose value did not change.
Saved save(const Settings &settings);

// settings/admin_password in its hashed form. Nothing is written when the system cannot hash:
// an empty hash would store the empty password in its clear form.
Saved saveAdminPassword(const QString &clear);

} // namespace connection

#pragma once
#include <QString>
#include <optional>

// The connection settings of the databases: the database folder (the file names follow it
// directly, so it ends in "/") and the SYSDBA password. The first tab saves them; backup and
// restore read them each time they run, never the unsaved fields.
namespace connection {

struct Settings {
    QString folder;
    QString password;
};

// settings/db_address, then settings/db_password, each whole. A file that cannot be read is
// named in the operations log, to which the operation's warning points.
std::optional<Settings> read();

// Both files, each exactly as given, also the one whose value did not change. False when a
// write failed.
[[nodiscard]] bool save(const Settings &settings);

} // namespace connection

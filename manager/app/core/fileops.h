#pragma once
#include <QString>
#include <optional>
#include <sys/types.h>

// The small text files of the settings tree and the cron files. Values are UTF-8; a line end
// is one LF. Writes create a missing file and never change the mode of an existing one.
namespace files {

// Mode for a file that a write creates: the default (0666 less the umask), or an exact one.
constexpr mode_t DefaultMode = 0;

[[nodiscard]] bool replace(const QString &path, const QString &value, mode_t newFileMode = DefaultMode,
                           QString *error = nullptr);
[[nodiscard]] bool replaceLine(const QString &path, const QString &value, mode_t newFileMode = DefaultMode);
[[nodiscard]] bool append(const QString &path, const QString &value);
[[nodiscard]] bool empty(const QString &path);

// The whole content at once: written into a new hidden file beside `path`, flushed to the
// disk, then renamed over it, so that `path` holds either its old content or all of the new,
// never a part. An existing file's mode is kept; a new one gets `newFileMode` (DefaultMode:
// 0666 less the umask). On failure `path` is as it was, no temporary file stays, and `error`
// says why.
[[nodiscard]] bool writeWhole(const QString &path, const QByteArray &bytes, mode_t newFileMode = DefaultMode,
                              QString *error = nullptr);

// Reads give nothing when the file cannot be read; `error` then tells why.
std::optional<QString> readWhole(const QString &path, QString *error = nullptr);
std::optional<QString> readFirst(const QString &path, int characters, QString *error = nullptr);
std::optional<QString> readFirstLine(const QString &path, QString *error = nullptr);

// The first n characters (not UTF-16 units) of a text.
QString leftCharacters(const QString &text, int n);

// Any file-system entry at the path, links followed.
bool exists(const QString &path);

} // namespace files

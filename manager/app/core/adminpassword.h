#pragma once
#include <QString>

// The stored form of the manager's admin password: a crypt(3) SHA-512 hash ("$6$salt$hash")
// written with a fresh random salt, or, as an installation may leave it, the clear text.
namespace adminpassword {

// The hashed form of `clear`; empty only if the system could not hash.
QString hash(const QString &clear);

// Whether the stored content is a SHA-512 crypt hash (otherwise it is the clear form).
bool isHashed(const QString &stored);

// Hashed form: hashing the typed text with the stored salt gives the stored text.
// Clear form: the typed text equals the whole content, character for character.
bool verify(const QString &typed, const QString &stored);

} // namespace adminpassword

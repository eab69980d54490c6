#pragma once

// What an operation leaves unexamined on purpose: a switch whose outcome nobody reports, a
// write that is not verified. Spelled as this one call, so that a forgotten check, which the
// compiler points out ([[nodiscard]]), stands apart from an intended silence.
template <typename T>
inline void notExamined(const T &)
{
}

#pragma once
// A box as one line, "kind | title | text", so that a test compares all three at once and a
// difference shows in the comparison (compared as text(...), it is printed in UTF-8).
#include "box.h"
#include "printed.h"

#include <QString>

inline QString boxText(const Box &b)
{
    return (b.kind == Box::Kind::Warning ? QStringLiteral("warning") : QStringLiteral("information")) +
        QStringLiteral(" | ") + b.title + QStringLiteral(" | ") + b.text;
}

#pragma once
// A box as one line, "kind | title | text", so that a test compares all three at once and a
// difference shows in the comparison.
#include "box.h"

#include <QString>

inline QString boxText(const Box &b)
{
    return (b.kind == Box::Kind::Warning ? QStringLiteral("warning") : QStringLiteral("information")) +
        QStringLiteral(" | ") + b.title + QStringLiteral(" | ") + b.text;
}

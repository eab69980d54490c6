#pragma once
#include "commandrunner.h"

#include <QString>
#include <optional>

// What the operations' reports share. A report says what was done and what failed, typed;
// only boxes.cpp turns it into words.

// A command that did not succeed: its line as the administrator would type it, and how it
// ended (not started, or its exit status).
struct CommandFailure {
    QString line;
    Outcome outcome;
};

// Nothing when the command succeeded, otherwise its failure.
inline std::optional<CommandFailure> failureOf(const Command &command, const Outcome &outcome)
{
    if (outcome.ok())
        return std::nullopt;
    return CommandFailure {command.display(), outcome};
}

// The services an operation switched off for its work and could not switch on again.
struct NotBack {
    std::optional<CommandFailure> firebird; // service firebird start
    std::optional<CommandFailure> melvaris; // the init script's start
    bool any() const { return firebird || melvaris; }
};

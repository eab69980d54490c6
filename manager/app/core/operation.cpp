/*
 * Ties the window lock and the server hold to the operation's lifetime: construction disables the
 * window, each box first lets the server go, and destruction re-enables the window unless
 * endsProgram was called.
 */
#include "operation.h"
#include "boxes.h"

Operation::Operation(Lock setEnabled, Dialogs &dialogs)
    : setEnabled_(std::move(setEnabled)), dialogs_(dialogs)
{
    setEnabled_(false);
}

Operation::~Operation()
{
    if (unlock_)
        setEnabled_(true);
}

bool Operation::confirm(const QString &question)
{
    return dialogs_.question(question);
}

QString Operation::chooseFolder(const QString &caption)
{
    return dialogs_.existingFolder(caption);
}

void Operation::inform(const QString &text)
{
    // The box blocks until dismissed, so the hold is released before it.
    letServerGo();
    dialogs_.information(text);
}

void Operation::warn(const QString &text)
{
    letServerGo();
    dialogs_.warning(text);
}

void Operation::show(const Box &box)
{
    letServerGo();
    ::show(dialogs_, box);
}

std::optional<serverhold::Refusal> Operation::takeServer()
{
    serverhold::Refusal refusal;
    std::optional<serverhold::Hold> taken = serverhold::Hold::take(&refusal);
    if (!taken)
        return refusal;
    hold_.emplace(std::move(*taken));
    return std::nullopt;
}

bool Operation::holdServer(const QString &notDone)
{
    const std::optional<serverhold::Refusal> refused = takeServer();
    // The warning goes through show, so any hold is let go before it appears.
    if (refused)
        show(boxes::of(*refused, notDone));
    return !refused;
}

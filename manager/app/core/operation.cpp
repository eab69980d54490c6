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
    dialogs_.information(text);
}

void Operation::warn(const QString &text)
{
    dialogs_.warning(text);
}

void Operation::show(const Box &box)
{
    ::show(dialogs_, box);
}

bool Operation::holdServer()
{
    serverhold::Refusal refusal;
    std::optional<serverhold::Hold> taken = serverhold::Hold::take(&refusal);
    if (!taken) {
        show(boxes::of(refusal));
        return false;
    }
    hold_.emplace(std::move(*taken));
    return true;
}

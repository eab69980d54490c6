#pragma once
#include "box.h"
#include "dialogs.h"
#include "serverhold.h"

#include <QString>
#include <functional>
#include <optional>

// The frame of a long operation. Creating it locks the main window (its central widget);
// it is unlocked when the frame ends, after the final box, on every path. A refused
// confirmation therefore ends the operation with nothing else done.
class Operation {
public:
    using Lock = std::function<void(bool enabled)>;

    Operation(Lock setEnabled, Dialogs &dialogs);
    ~Operation();
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;

    // The operation's question; true only on Yes.
    bool confirm(const QString &question);
    // The operation's folder dialog; empty when cancelled.
    QString chooseFolder(const QString &caption);

    // A box of the operation. The server is let go first: a box may stay on the screen all
    // night, and the nightly backup must not wait for it.
    void inform(const QString &text);
    void warn(const QString &text);
    // The operation's final box.
    void show(const Box &box);

    // The program ends at the end of this operation: the window is not unlocked.
    void endsProgram() { unlock_ = false; }

    // Before anything of the server is switched: the server is this operation's until it has
    // switched everything back, at the latest until its next box. False, after the warning
    // that begins with `notDone` ("Архивация баз данных не выполнена!"), while the night or
    // another manager has it.
    bool holdServer(const QString &notDone);
    // The same without a box: nothing when the server was taken, else why not.
    std::optional<serverhold::Refusal> takeServer();
    // Everything is switched back: the night or another manager may have the server.
    void letServerGo() { hold_.reset(); }

private:
    Lock setEnabled_;
    Dialogs &dialogs_;
    bool unlock_ = true;
    std::optional<serverhold::Hold> hold_;
};

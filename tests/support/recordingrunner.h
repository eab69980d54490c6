#pragma once
// The real command runner, with every command the manager asks for handed to the test
// first, in order, so that a test can write it down in its own form or look at the system
// at that moment.
#include "commandrunner.h"

#include <QString>
#include <functional>

class RecordingRunner : public CommandRunner {
public:
    enum class Way { Run, IntoLog, Capture, Background, EndByName };
    struct Call {
        Way way;
        const Command &cmd;       // for EndByName: pkill and the name
        const QString *log;       // IntoLog: the log
        const QByteArray *input;  // IntoLog: the standard input, if any
    };

    Outcome run(const Command &cmd) override
    {
        seen({Way::Run, cmd, nullptr, nullptr});
        return real_.run(cmd);
    }
    Outcome runIntoLog(const Command &cmd, const QString &log, const QByteArray *input) override
    {
        seen({Way::IntoLog, cmd, &log, input});
        return real_.runIntoLog(cmd, log, input);
    }
    Outcome capture(const Command &cmd, bool withStderr) override
    {
        seen({Way::Capture, cmd, nullptr, nullptr});
        return real_.capture(cmd, withStderr);
    }
    void startInBackground(const Command &cmd) override
    {
        seen({Way::Background, cmd, nullptr, nullptr});
        real_.startInBackground(cmd);
    }
    void endByName(const QString &name) override
    {
        const Command pkill {QStringLiteral("pkill"), {name}};
        seen({Way::EndByName, pkill, nullptr, nullptr});
        real_.endByName(name);
    }

protected:
    virtual void seen(const Call &call) = 0;

private:
    SystemRunner real_;
};

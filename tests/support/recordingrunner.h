#pragma once
// The one recording runner of the tests: every command the manager asks for is written down
// in order, one line each, in one form:
//
//   PROGRAM ARG...                    run and wait, or run and capture
//   PROGRAM ARG... >> LOG [< input]   run into the operations log (with a standard input)
//   PROGRAM ARG... [< IN] [> OUT] [2> ERR] [3< EXTRA]
//                                     run with descriptors, each shown by its name
//   & PROGRAM ARG...                  started in the background
//   pkill NAME                        ended by name
//
// (arguments joined by blanks, as Command::display shows them). It runs the commands for
// real (inside the sandbox host) unless it is made a fake, which runs nothing and answers
// each command with the outcome scripted for the first matching line prefix (success when
// none matches), so that a job's rules can be tested on this machine.
#include "commandrunner.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class RecordingRunner : public CommandRunner {
public:
    enum class Way { Run, IntoLog, Capture, Background, EndByName, With };
    struct Call {
        Way way;
        const Command &cmd;       // for EndByName: pkill and the name
        const QString *log;       // IntoLog: the log
        const QByteArray *input;  // IntoLog: the standard input, if any
        const Streams *streams = nullptr; // With: the descriptors
    };

    // The line a call is written down as.
    static QString line(const Call &c)
    {
        switch (c.way) {
        case Way::IntoLog:
            return c.cmd.display() + QStringLiteral(" >> ") + *c.log + (c.input ? QStringLiteral(" < input") : QString());
        case Way::Background:
            return QStringLiteral("& ") + c.cmd.display();
        case Way::With: {
            QString l = c.cmd.display();
            const std::pair<const Stream *, const char *> shown[] = {
                {&c.streams->in, " < "}, {&c.streams->out, " > "}, {&c.streams->err, " 2> "}, {&c.streams->extra, " 3< "}};
            for (const auto &[s, sign] : shown) {
                if (s->fd >= 0)
                    l += QLatin1String(sign) + s->name;
            }
            return l;
        }
        default:
            return c.cmd.display();
        }
    }

    QStringList commands;
    // Asked at each command, before it runs: what the test wants to know about that moment.
    std::function<QString()> probe;
    QStringList probed;
    // Called before each command runs, with its line: a test may look at the window then.
    std::function<void(const QString &line)> beforeRun;

    // A fake runs nothing; `outcome(prefix, o)` scripts what a command answers.
    static RecordingRunner fake()
    {
        RecordingRunner r;
        r.fake_ = true;
        return r;
    }
    RecordingRunner &outcome(const QString &prefix, const Outcome &o)
    {
        scripted_.emplace_back(prefix, o);
        return *this;
    }
    static Outcome exited(int status, const QByteArray &output = QByteArray())
    {
        Outcome o;
        o.started = true;
        o.status = status;
        o.output = output;
        return o;
    }
    static Outcome notStarted()
    {
        return Outcome();
    }

    void forget()
    {
        commands.clear();
        probed.clear();
    }

    Outcome run(const Command &cmd) override
    {
        if (const std::optional<Outcome> o = note({Way::Run, cmd, nullptr, nullptr}))
            return *o;
        return real_.run(cmd);
    }
    Outcome runIntoLog(const Command &cmd, const QString &log, const QByteArray *input) override
    {
        if (const std::optional<Outcome> o = note({Way::IntoLog, cmd, &log, input}))
            return *o;
        return real_.runIntoLog(cmd, log, input);
    }
    Outcome capture(const Command &cmd, bool withStderr) override
    {
        if (const std::optional<Outcome> o = note({Way::Capture, cmd, nullptr, nullptr}))
            return *o;
        return real_.capture(cmd, withStderr);
    }
    Outcome runWith(const Command &cmd, const Streams &streams) override
    {
        if (const std::optional<Outcome> o = note({Way::With, cmd, nullptr, nullptr, &streams}))
            return *o;
        return real_.runWith(cmd, streams);
    }
    void startInBackground(const Command &cmd) override
    {
        if (!note({Way::Background, cmd, nullptr, nullptr}))
            real_.startInBackground(cmd);
    }
    void endByName(const QString &name) override
    {
        const Command pkill {QStringLiteral("pkill"), {name}};
        if (!note({Way::EndByName, pkill, nullptr, nullptr}))
            real_.endByName(name);
    }

protected:
    // For a test that wants every call whole (its log, its input) as well.
    virtual void seen(const Call &) {}

private:
    // Written down; for a fake, the scripted outcome.
    std::optional<Outcome> note(const Call &c)
    {
        const QString l = line(c);
        commands << l;
        probed << (probe ? probe() : QString());
        if (beforeRun)
            beforeRun(l);
        seen(c);
        if (!fake_)
            return std::nullopt;
        for (const auto &[prefix, o] : scripted_) {
            if (l.startsWith(prefix))
                return o;
        }
        return exited(0);
    }

    SystemRunner real_;
    bool fake_ = false;
    std::vector<std::pair<QString, Outcome>> scripted_;
};

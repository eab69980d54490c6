#pragma once
// Answers the manager's questions and dialogs from a script, in order, and records every
// box and dialog it was shown, so that a test can check texts, titles and order.
#include "dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString kind;  // question, information, warning, folder, file, login
        QString title; // box title, dialog caption
        QString text;  // box text; for a file dialog its filter
    };

    // Answers in the order they will be asked: "yes"/"no" for questions, a path (empty:
    // cancelled) for dialogs, the typed text for the login. Cancel() cancels the login.
    std::deque<QString> answers;
    static QString cancel() { return QStringLiteral("\x1b<cancel>"); }
    QList<Shown> shown;
    // Answers asked for that the script did not have.
    int missing = 0;
    // Called as each box or dialog comes up, with its kind: a test looks at the window then.
    std::function<void(const QString &kind)> beforeShown;

    ScriptedDialogs &then(const QString &answer)
    {
        answers.push_back(answer);
        return *this;
    }

    bool question(const QString &text) override
    {
        show({QStringLiteral("question"), attentionTitle(), text});
        return next() == QLatin1String("yes");
    }
    void information(const QString &text) override
    {
        show({QStringLiteral("information"), attentionTitle(), text});
    }
    void warning(const QString &text, const QString &title) override
    {
        show({QStringLiteral("warning"), title, text});
    }
    QString existingFolder(const QString &caption) override
    {
        show({QStringLiteral("folder"), caption, QString()});
        return next();
    }
    QString openFile(const QString &caption, const QString &filter) override
    {
        show({QStringLiteral("file"), caption, filter});
        return next();
    }
    std::optional<QString> login(const std::function<void()> &meanwhile) override
    {
        show({QStringLiteral("login"), QString(), QString()});
        meanwhile();
        const QString a = next();
        if (a == cancel())
            return std::nullopt;
        return a;
    }

    // The kinds and texts shown, one "kind: text" a line, for compact comparisons.
    QStringList transcript() const
    {
        QStringList out;
        for (const Shown &s : shown)
            out << s.kind + QStringLiteral(": ") + (s.kind == QLatin1String("folder") || s.kind == QLatin1String("file") ? s.title : s.text);
        return out;
    }
    const Shown &last() const { return shown.back(); }

private:
    void show(const Shown &s)
    {
        if (beforeShown)
            beforeShown(s.kind);
        shown.push_back(s);
    }
    QString next()
    {
        if (answers.empty()) {
            ++missing;
            return QString();
        }
        QString a = answers.front();
        answers.pop_front();
        return a;
    }
};

#pragma once
#include <QString>
#include <functional>
#include <optional>

// Every question, box and file dialog the manager shows goes through this one interface,
// so that the handlers can be driven by a script in tests.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    static QString attentionTitle() { return QStringLiteral("Внимание!"); }
    static QString errorTitle() { return QStringLiteral("Ошибка!"); }

    // Yes/No question titled "Внимание!"; true only when Yes was pressed.
    virtual bool question(const QString &text) = 0;
    // Information box titled "Внимание!".
    virtual void information(const QString &text) = 0;
    // Warning box; titled "Внимание!" unless the caller names another title.
    virtual void warning(const QString &text, const QString &title = attentionTitle()) = 0;
    // Existing folder, starting in /home/; empty when cancelled. No final "/".
    virtual QString existingFolder(const QString &caption) = 0;
    // One existing file matching `filter`, starting in /home/; empty when cancelled.
    virtual QString openFile(const QString &caption, const QString &filter) = 0;
    // The login prompt; nothing when cancelled. `meanwhile` runs once the prompt is on the
    // screen, before the typed text is taken: the administrator types while it works.
    virtual std::optional<QString> login(const std::function<void()> &meanwhile) = 0;
};

#pragma once
#include "box.h"
#include "dialogs.h"

#include <QString>

// A path chosen in a dialog comes as text. A name that is not valid UTF-8 (any account may
// make one in its own folder) is shown with U+FFFD in place of its bytes, and that text
// encoded again names another entry: perhaps one the same account put there under the
// replaced name. Such a choice is refused, and nothing is done with any entry.
namespace chosenpaths {

// The text names the very entry that was chosen: nothing of it was replaced on the way.
bool survivesText(const QString &path);

// The warning for a path that does not: it names the path as well as text can show it and
// says to rename the entry.
Box lostInText(const QString &path);

} // namespace chosenpaths

// The dialogs of the manager with every chosen path checked: a path that does not survive the
// trip to text is refused with its warning and comes back empty, as a cancelled dialog does.
class CheckedDialogs : public Dialogs {
public:
    explicit CheckedDialogs(Dialogs &inner) : inner_(inner) {}

    bool question(const QString &text) override { return inner_.question(text); }
    void information(const QString &text) override { inner_.information(text); }
    void warning(const QString &text, const QString &title) override { inner_.warning(text, title); }
    QString existingFolder(const QString &caption) override { return checked(inner_.existingFolder(caption)); }
    QString openFile(const QString &caption, const QString &filter) override
    {
        return checked(inner_.openFile(caption, filter));
    }
    std::optional<QString> login(const std::function<void()> &meanwhile) override { return inner_.login(meanwhile); }

private:
    QString checked(const QString &path);
    Dialogs &inner_;
};

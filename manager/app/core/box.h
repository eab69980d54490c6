#pragma once
#include "dialogs.h"

#include <QString>

// What an operation ends with for the administrator: one message box, its kind, title and
// text. The reports of the operations become boxes in one place only (boxes.h).
struct Box {
    enum class Kind { Information, Warning };
    Kind kind = Kind::Information;
    QString text;
    QString title = Dialogs::attentionTitle();

    static Box information(const QString &text) { return {Kind::Information, text, Dialogs::attentionTitle()}; }
    static Box warning(const QString &text, const QString &title = Dialogs::attentionTitle())
    {
        return {Kind::Warning, text, title};
    }
    bool operator==(const Box &o) const { return kind == o.kind && text == o.text && title == o.title; }
};

// Shows the box through the one dialog seam.
inline void show(Dialogs &dialogs, const Box &box)
{
    if (box.kind == Box::Kind::Information)
        dialogs.information(box.text);
    else
        dialogs.warning(box.text, box.title);
}

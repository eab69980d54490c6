#pragma once
#include "dialogs.h"

class QWidget;

// The manager's boxes and dialogs as Qt shows them, modal over the main window.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget *parent) : parent_(parent) {}

    bool question(const QString &text) override;
    void information(const QString &text) override;
    void warning(const QString &text, const QString &title) override;
    QString existingFolder(const QString &caption) override;
    QString openFile(const QString &caption, const QString &filter) override;
    std::optional<QString> login(const std::function<void()> &meanwhile) override;

private:
    QWidget *parent_;
};

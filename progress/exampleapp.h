#pragma once

#include "designer.h"

#include <QMainWindow>

class QCloseEvent;
class QMovie;

// The progress window: shown by the manager while a long operation runs and
// ended by it by name; the user cannot close it.
class ExampleApp : public QMainWindow
{
    Q_OBJECT

public:
    ExampleApp();

    void startAnimation();

public slots:
    void opendialog();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Ui_MainWindow ui;
    QMovie *movie;
};

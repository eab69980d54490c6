#include "exampleapp.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QProcess>
#include <QPushButton>
#include <QStringList>

namespace {

const char kIconFile[] = "/root/keldorn/img/icon.png";
const char kGearsFile[] = "/root/keldorn/img/gears.gif";

// The shell puts the terminal in the background and returns at once, so the
// window keeps running while the terminal follows the operations log.
const char kLogsTerminalCommand[] = "fly-term -e tail -f /root/keldorn/settings/logs &";

} // namespace

ExampleApp::ExampleApp()
{
    ui.setupUi(this);
    setWindowIcon(QIcon(QString::fromUtf8(kIconFile)));
    connect(ui.BtnLogs, &QPushButton::clicked, this, &ExampleApp::opendialog);
    movie = new QMovie(QString::fromUtf8(kGearsFile), QByteArray(), this);
    // Each frame decoded once, not again on every turn of the loop.
    movie->setCacheMode(QMovie::CacheAll);
    ui.label_2->setMovie(movie);
    startAnimation();
}

void ExampleApp::startAnimation()
{
    movie->start();
}

void ExampleApp::opendialog()
{
    // Channels are forwarded: a shell complaint lands on our stderr.
    QProcess::execute(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QString::fromUtf8(kLogsTerminalCommand)});
}

void ExampleApp::closeEvent(QCloseEvent *event)
{
    // Only the manager ends this window, once its operation is over.
    QMessageBox::warning(this, QStringLiteral("Внимание!"),
                         QStringLiteral("Идет выполнение операций!"));
    event->ignore();
}

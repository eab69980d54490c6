// Start-up, login and closing of the main window.
#include "adminpassword.h"
#include "boxes.h"
#include "exampleapp.h"
#include "fileops.h"
#include "firebird.h"
#include "qtdialogs.h"
#include "settingstree.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

// A settings file that start-up cannot read ends it without a box.
struct UnreadableSetting {
    QString path;
    QString why;
};

} // namespace

ExampleApp::ExampleApp(CommandRunner &runner, Dialogs *dialogs)
    : runner_(runner)
    , ownDialogs_(dialogs ? nullptr : std::make_unique<QtDialogs>(this))
    , checkedDialogs_(dialogs ? *dialogs : *ownDialogs_)
    , dialogs_(checkedDialogs_)
    , switches_(runner)
{
    // The prompt waits only for what it shows: the hidden window's place and size, on which
    // it is centred, and the icon it takes over. The form is built while the administrator
    // types, before anything reads or fills it.
    gui::placeWindow(this);
    setWindowIcon(QIcon(tree::Icon));

    if (!files::exists(tree::AstraVersion))
        refuse(QStringLiteral("Необходима ОС Astra Linux!"));
    // Asked before the password: without root rights the stored password cannot even be read.
    if (geteuid() != 0)
        refuse(QStringLiteral("Приложение должно быть запущено с правами root!"));

    try {
        const std::optional<QString> typed = dialogs_.login([this] { setupUi(this); });
        if (!typed)
            endStartup(0);
        if (!adminpassword::verify(*typed, readSetting(tree::AdminPassword)))
            refuse(QStringLiteral("Неверный пароль приложения!"));
        loginText_ = *typed;

        runner_.startInBackground({tree::SplashProgram, {}});
        splashUp_ = true;
        // What an operation killed on its way left switched off comes back before anything
        // is looked at, so that the window shows the server as it is now.
        broughtBack_ = serverhold::bringBack(runner_);
        if (files::exists(firebird::DistributionServer))
            firebird::removeDistribution(runner_);

        statusFirstGroup();

        if (!firebird::installed())
            refuse(QStringLiteral("Неустановлена СУБД FireBird!"));
        if (!files::exists(firebird::BasesDir))
            refuse(QStringLiteral("Неустановлены БД Тавринел 3!"));

        statusSecondGroup();
    } catch (const UnreadableSetting &e) {
        std::fprintf(stderr, "keldorn: cannot read %s: %s\n", e.path.toUtf8().constData(),
                     e.why.toUtf8().constData());
        endStartup(1);
    }
    loginText_.clear();

    runner_.endByName(tree::SplashName);
    splashUp_ = false;

    // Said once the main window is up.
    if (broughtBack_)
        QTimer::singleShot(0, this, [this] { ::show(dialogs_, boxes::of(*broughtBack_)); });
}

ExampleApp::~ExampleApp() = default;

void ExampleApp::refuse(const QString &message)
{
    // The splash goes first: mapped after the box (a fast refusal) it would cover the box and
    // take the click meant for its OK, and the program would seem to hang.
    if (splashUp_)
        runner_.endByName(tree::SplashName);
    splashUp_ = false;
    dialogs_.warning(message);
    endStartup(0);
}

void ExampleApp::endStartup(int status)
{
    if (splashUp_)
        runner_.endByName(tree::SplashName);
    splashUp_ = false;
    throw ProgramEnd {status};
}

QString ExampleApp::readSetting(const QString &path)
{
    QString why;
    if (auto v = files::readWhole(path, &why))
        return *v;
    throw UnreadableSetting {path, why};
}

QString ExampleApp::readSetting(const QString &path, int characters)
{
    return files::leftCharacters(readSetting(path), characters);
}

QString ExampleApp::readSettingLine(const QString &path)
{
    const QString whole = readSetting(path);
    const int end = whole.indexOf(QLatin1Char('\n'));
    return end < 0 ? whole : whole.left(end);
}

Operation ExampleApp::operation()
{
    return Operation([this](bool enabled) { centralwidget->setEnabled(enabled); }, dialogs_);
}

void ExampleApp::endProgram(int status)
{
    ended_ = status;
    QCoreApplication::exit(status);
}

void ExampleApp::closeEvent(QCloseEvent *event)
{
    centralwidget->setEnabled(false);
    if (dialogs_.question(QStringLiteral("Завершить работу приложения?"))) {
        event->accept();
        endProgram(0);
        return;
    }
    event->ignore();
    centralwidget->setEnabled(true);
}

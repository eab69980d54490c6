#include "boxes.h"
#include "settingstree.h"

namespace boxes {
namespace {

// "Команда «LINE» завершилась с кодом N." or "Команду «LINE» не удалось запустить.".
[[maybe_unused]] QString failed(const CommandFailure &f)
{
    if (!f.outcome.started)
        return QStringLiteral("Команду «%1» не удалось запустить.").arg(f.line);
    return QStringLiteral("Команда «%1» завершилась с кодом %2.").arg(f.line).arg(f.outcome.status);
}

// One line for each service that did not come back, each line break before it; empty when
// both did.
[[maybe_unused]] QString notBack(const NotBack &n)
{
    QString out;
    if (n.firebird)
        out += QStringLiteral("\nСУБД FireBird не запущена!\n") + failed(*n.firebird);
    if (n.melvaris)
        out += QStringLiteral("\nСлужба Melvaris не запущена!\n") + failed(*n.melvaris);
    return out;
}

// Every warning of the operations that write the operations log sends the administrator there.
[[maybe_unused]] QString seeLog()
{
    return QStringLiteral("Подробности в журнале операций ") + tree::Logs;
}

} // namespace

// ---- Connection settings and admin password --------------------------------------------

Box of(const connection::Saved &saved)
{
    switch (saved.what) {
    case connection::Saved::What::ConnectionSettings:
        // The writes are not verified: the box confirms in every case.
        return Box::information(QStringLiteral("Данные сохранены!"));
    case connection::Saved::What::AdminPassword:
        break;
    }
    if (!saved.stored)
        return Box::warning(QStringLiteral("Пароль не сохранен!"));
    return Box::information(QStringLiteral("Данные\nсохранены!"));
}

// ---- Manual backup ---------------------------------------------------------------------

namespace {

// Backup and restore read the connection settings once Firebird is down.
QString settingsUnreadable()
{
    return QStringLiteral("Не удалось прочитать настройки подключения к базам данных.\n") + seeLog();
}

// "BASE.FDB, BLOB.FDB": the databases of a backup's or a restore's failures.
template <typename Failure>
QString databasesOf(const QList<Failure> &failures)
{
    QStringList names;
    for (const Failure &f : failures)
        names << f.database;
    return names.join(QStringLiteral(", "));
}

} // namespace

Box of(const manualbackup::Report &r)
{
    using Ended = manualbackup::Report::Ended;
    const QString notDone = QStringLiteral("Архивация баз данных не выполнена!\n");
    const QString success = QStringLiteral("Архивация баз данных выполнена успешно!");
    switch (r.ended) {
    case Ended::SettingsUnreadable:
        return Box::warning(notDone + settingsUnreadable());
    case Ended::FolderNotMade:
        return Box::warning(notDone + QStringLiteral("Не удалось создать каталог для копий: ") + r.notMade
                            + QLatin1Char('\n') + seeLog());
    case Ended::Done:
        break;
    }
    if (r.notPlaced) {
        return Box::warning(notDone + QStringLiteral("Копии не помещены в каталог «") + r.folder + QStringLiteral("»: ")
                            + *r.notPlaced + QLatin1Char('\n') + seeLog() + notBack(r.notBack));
    }
    if (!r.notSaved.isEmpty()) {
        return Box::warning((r.saved.isEmpty() ? notDone : QStringLiteral("Архивация баз данных выполнена с ошибками!\n"))
                            + QStringLiteral("Не созданы копии баз данных: ") + databasesOf(r.notSaved)
                            + QLatin1Char('\n') + seeLog() + notBack(r.notBack));
    }
    if (r.saved.isEmpty()) {
        QString where = QStringLiteral("Файлы выбранных баз данных не найдены в каталоге «") + r.databaseFolder
            + QStringLiteral("».\n");
        if (!r.databaseFolder.endsWith(QLatin1Char('/')))
            where += QStringLiteral("Путь к базам данных должен оканчиваться символом «/».\n");
        return Box::warning(notDone + where + seeLog() + notBack(r.notBack));
    }
    if (r.notBack.any())
        return Box::warning(success + notBack(r.notBack));
    return Box::information(success);
}

// ---- Restore ---------------------------------------------------------------------------

Box of(const restore::Report &r)
{
    using Ended = restore::Report::Ended;
    const QString notDone = QStringLiteral("Восстановление баз данных не выполнено!\n");
    const QString success = QStringLiteral("Восстановление указанных баз данных\nвыполнено успешно!");
    switch (r.ended) {
    case Ended::FirebirdNotStopped:
        return Box::warning(notDone + QStringLiteral("СУБД FireBird не остановлена: ")
                            + (r.stopFailed ? failed(*r.stopFailed) : QStringLiteral("служба firebird всё ещё активна."))
                            + QStringLiteral("\nБазы данных оставлены без изменений.") + notBack(r.notBack));
    case Ended::SettingsUnreadable:
        return Box::warning(notDone + settingsUnreadable());
    case Ended::Done:
        break;
    }
    if (r.restores() == 0) {
        return Box::warning(QStringLiteral("Архивные копии баз данных .FBK не обнаружены!\nВосстановление отменено!")
                            + notBack(r.notBack));
    }
    if (!r.notRestored.isEmpty()) {
        return Box::warning((r.restored.isEmpty() ? notDone : QStringLiteral("Восстановление баз данных выполнено с ошибками!\n"))
                            + QStringLiteral("Не восстановлены (оставлены без изменений): ") + databasesOf(r.notRestored)
                            + QLatin1Char('\n') + seeLog() + notBack(r.notBack));
    }
    if (r.notBack.any())
        return Box::warning(success + notBack(r.notBack));
    return Box::information(success);
}

// ---- Automatic backup ------------------------------------------------------------------

// ---- Service control and log export ----------------------------------------------------

// ---- Watchdog --------------------------------------------------------------------------

// ---- Database and Melvaris updates -----------------------------------------------------

// ---- Manager self-update ---------------------------------------------------------------

} // namespace boxes

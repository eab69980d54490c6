/*
 * Turns each operation's report into the one Box the administrator sees: information when
 * everything went through, otherwise a warning saying what stopped it and what to check. Each `of`
 * overload first handles the endings that stopped the operation and returns early, then partial
 * failures, then success. Services that did not come back are appended to whatever the operation
 * itself reports. Recurring phrases, such as a failed command, the services not back and the
 * pointer to the operations log, come from helpers in unnamed namespaces, so every warning words
 * them alike. Nothing here holds state or shows a box.
 */
#include "boxes.h"
#include "firebird.h"
#include "settingstree.h"

namespace boxes {
namespace {

// "Команда «LINE» завершилась с кодом N." or "Команду «LINE» не удалось запустить."; after a
// colon inside a sentence the first word is in lower case.
[[maybe_unused]] QString failed(const CommandFailure &f, bool afterColon = false)
{
    // The started flag picks the wording: a command that ran is reported with its exit status, one
    // that never started is reported without any status, so a status of 1 ends the first form in
    // «с кодом 1.».
    QString text = f.outcome.started
        ? QStringLiteral("Команда «%1» завершилась с кодом %2.").arg(f.line).arg(f.outcome.status)
        : QStringLiteral("Команду «%1» не удалось запустить.").arg(f.line);
    // Lower-cases only the first character so the sentence can follow a colon, as in the restore's
    // FirebirdNotStopped warning and in the start-up report of things brought back: «Команда…»
    // becomes «команда…».
    if (afterColon)
        text[0] = text[0].toLower();
    return text;
}

// How a command ended, in the words of the updates' and the self-update's warnings.
QString ending(const Outcome &o)
{
    // A short phrase for an Outcome, used inside parentheses or after a colon: the exit status
    // when the program ran, «программа не запущена» when it did not.
    return o.started ? QStringLiteral("код завершения %1").arg(o.status) : QStringLiteral("программа не запущена");
}

// One line for each service that did not come back, each line break before it; empty when
// both did.
[[maybe_unused]] QString notBack(const NotBack &n)
{
    QString out;
    // Each part starts with its own line break, so the result can be appended straight after any
    // sentence, and it adds nothing for a service absent from NotBack; with both absent the
    // caller's text stays unchanged.
    if (n.firebird)
        out += QStringLiteral("\nСУБД FireBird не запущена!\n") + failed(*n.firebird);
    if (n.melvaris)
        out += QStringLiteral("\nСлужба Melvaris не запущена!\n") + failed(*n.melvaris);
    return out;
}

// Every warning of the operations that write the operations log sends the administrator there,
// always in these words.
[[maybe_unused]] QString seeLog()
{
    // The log's path comes from tree::Logs, so every warning names the same place.
    return QStringLiteral("Подробности в журнале операций ") + tree::Logs;
}

} // namespace

// ---- Connection settings and admin password --------------------------------------------

Box of(const connection::Saved &saved)
{
    // Only the connection settings return here; the admin password leaves the switch for the
    // checks below.
    switch (saved.what) {
    case connection::Saved::What::ConnectionSettings:
        // The writes are not verified: the box confirms in every case.
        return Box::information(QStringLiteral("Данные сохранены!"));
    case connection::Saved::What::AdminPassword:
        break;
    }
    // Nothing stored and no file name is worded as a failed hash, with the file named as left
    // unchanged; this test must precede the next one, which would otherwise print an empty file
    // name.
    if (!saved.stored && saved.file.isEmpty())
        return Box::warning(QStringLiteral("Пароль не сохранен!\nНе удалось вычислить хеш пароля; файл ")
                            + tree::AdminPassword + QStringLiteral(" оставлен без изменений."));
    if (!saved.stored)
        return Box::warning(QStringLiteral("Пароль не сохранен!\nНе удалось записать ") + saved.file
                            + QStringLiteral(": ") + saved.why
                            + QStringLiteral("\nПроверьте этот файл и его каталог, затем сохраните пароль еще раз."));
    // The password's confirmation breaks the line where the connection settings' confirmation does
    // not.
    return Box::information(QStringLiteral("Данные\nсохранены!"));
}

// ---- Manual backup ---------------------------------------------------------------------

namespace {

// Backup and restore read the connection settings once Firebird is down; `unread` is the file
// and the system's reason, `again` the operation to repeat.
QString settingsUnreadable(const QString &unread, const QString &again)
{
    // With again «архивацию» the second sentence asks to check the file and repeat the backup;
    // «восстановление» does the same for the restore.
    return QStringLiteral("Не удалось прочитать файл настроек ") + unread
        + QStringLiteral("\nПроверьте этот файл, затем повторите ") + again + QLatin1Char('.');
}

// "BASE.FDB, BLOB.FDB": the databases of a backup's or a restore's failures.
template <typename Failure>
QString databasesOf(const QList<Failure> &failures)
{
    // Works for any failure type with a database field; keeps the failures' order and gives an
    // empty string for an empty list.
    QStringList names;
    for (const Failure &f : failures)
        names << f.database;
    return names.join(QStringLiteral(", "));
}

// gbak's account is made when the package is installed: without it no gbak runs.
QString noAccount(const QString &which, const QString &again)
{
    // The account and group names come from the firebird constants; which is the detail the report
    // carried, and the last sentence tells that no service was stopped.
    return QStringLiteral("Не найдена учетная запись, от имени которой работает gbak: ") + which
        + QStringLiteral(".\nПереустановите пакет keldorn (он создает учетную запись ") + firebird::GbakUser
        + QStringLiteral(" в группе ") + firebird::Group + QStringLiteral("), затем повторите ") + again
        + QStringLiteral(". Службы не останавливались.");
}

// The databases' folder reached through a link that another account could have put there.
QString unreachedFolder(const std::optional<QString> &why)
{
    // Gives an empty string when no reason was recorded, so callers can append the result
    // unconditionally.
    if (!why)
        return QString();
    return QStringLiteral("\nКаталог баз данных недоступен: ") + *why
        + QStringLiteral(".\nПроверьте этот каталог, затем повторите операцию.");
}

// What to do about database files that gbak's account may not read and write: they are the
// group firebird's, as the restore leaves them.
QString openToGbak(const QStringList &files)
{
    // An empty list adds nothing. Each file is quoted on its own and the same quoted list follows
    // both chown and chmod, so two files give two quoted names, each after a space, after each
    // command.
    if (files.isEmpty())
        return QString();
    QString quoted;
    for (const QString &f : files)
        quoted += QStringLiteral(" «") + f + QStringLiteral("»");
    return QStringLiteral("\nФайлы баз данных закрыты для группы ") + firebird::Group
        + QStringLiteral(": выполните chown firebird:firebird") + quoted + QStringLiteral(" и chmod 660") + quoted
        + QStringLiteral(", а каталог баз данных откройте для этой группы; затем повторите архивацию.");
}

} // namespace

// Checks run from the most to the least fatal: endings that stopped the backup, copies not placed
// in the folder, databases not saved, nothing found to save, and last success; a report with
// several problems shows only the first that applies.
Box of(const manualbackup::Report &r)
{
    using Ended = manualbackup::Report::Ended;
    const QString notDone = QStringLiteral("Архивация баз данных не выполнена!\n");
    const QString success = QStringLiteral("Архивация баз данных выполнена успешно!");
    // Of the three stopping endings only the unmade copy folder points to the log, and none of
    // them appends the services not back.
    switch (r.ended) {
    case Ended::SettingsUnreadable:
        return Box::warning(notDone + settingsUnreadable(r.unread, QStringLiteral("архивацию")));
    case Ended::NoGbakAccount:
        return Box::warning(notDone + noAccount(r.unread, QStringLiteral("архивацию")));
    case Ended::FolderNotMade:
        return Box::warning(notDone + QStringLiteral("Не удалось создать каталог для копий: ") + r.notMade
                            + QStringLiteral("\nПроверьте выбранный каталог, затем повторите архивацию.\n") + seeLog());
    case Ended::Done:
        break;
    }
    // A failure to place the copies outranks every per-database result: the box says the backup
    // was not done even when some databases were saved.
    if (r.notPlaced) {
        return Box::warning(notDone + QStringLiteral("Копии не помещены в каталог «") + r.folder + QStringLiteral("»: ")
                            + *r.notPlaced + QLatin1Char('\n') + seeLog() + notBack(r.notBack));
    }
    if (!r.notSaved.isEmpty()) {
        // Gathers the files closed to gbak's account from every failed database into one list, so
        // openToGbak names them all in one chown and one chmod.
        QStringList closed;
        for (const manualbackup::NotSaved &n : r.notSaved) {
            if (!n.closedToGbak.isEmpty())
                closed << n.closedToGbak;
        }
        // No database saved gives the not-done heading; some saved, for example BASE saved and
        // BLOB failed, gives the done-with-errors heading.
        return Box::warning((r.saved.isEmpty() ? notDone : QStringLiteral("Архивация баз данных выполнена с ошибками!\n"))
                            + QStringLiteral("Не созданы копии баз данных: ") + databasesOf(r.notSaved)
                            + unreachedFolder(r.unreached) + openToGbak(closed) + QLatin1Char('\n') + seeLog()
                            + notBack(r.notBack));
    }
    if (r.saved.isEmpty()) {
        // No failures and nothing saved means the chosen databases' files were not found; a folder
        // path without a trailing slash, such as «/db», also gets the hint that it must end in
        // «/».
        QString where = QStringLiteral("Файлы выбранных баз данных не найдены в каталоге «") + r.databaseFolder
            + QStringLiteral("».\n");
        if (!r.databaseFolder.endsWith(QLatin1Char('/')))
            where += QStringLiteral("Путь к базам данных должен оканчиваться символом «/».\n");
        return Box::warning(notDone + where + seeLog() + notBack(r.notBack));
    }
    // A successful backup still becomes a warning when a service did not come back.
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
    // Only the Firebird-not-stopped ending appends the services not back; it quotes the failed
    // stop command when there is one, otherwise says the service is still active.
    switch (r.ended) {
    case Ended::FirebirdNotStopped:
        return Box::warning(notDone + QStringLiteral("СУБД FireBird не остановлена: ")
                            + (r.stopFailed ? failed(*r.stopFailed, true)
                                            : QStringLiteral("служба firebird все еще активна."))
                            + QStringLiteral("\nБазы данных оставлены без изменений.\n"
                                             "Проверьте службу командой «service firebird status», затем повторите "
                                             "восстановление.")
                            + notBack(r.notBack));
    case Ended::SettingsUnreadable:
        return Box::warning(notDone + settingsUnreadable(r.unread, QStringLiteral("восстановление")));
    case Ended::NoAccounts:
        return Box::warning(notDone + noAccount(r.unread, QStringLiteral("восстановление")));
    case Ended::Done:
        break;
    }
    // A count of zero restores is worded as no .FBK copies found; it is checked before the
    // failures, so an empty run never reads as a partial one.
    if (r.restores() == 0) {
        return Box::warning(QStringLiteral("Архивные копии баз данных .FBK не обнаружены!\nВосстановление отменено!")
                            + notBack(r.notBack));
    }
    if (!r.notRestored.isEmpty()) {
        // Only the first FolderUnavailable reason is kept, since the folder sentence appears once.
        std::optional<QString> unreached;
        for (const restore::NotRestored &n : r.notRestored) {
            if (n.reason == restore::NotRestored::Reason::FolderUnavailable && !unreached)
                unreached = n.why;
        }
        // The heading depends on whether any database was restored, as in the backup's box.
        return Box::warning((r.restored.isEmpty() ? notDone : QStringLiteral("Восстановление баз данных выполнено с ошибками!\n"))
                            + QStringLiteral("Не восстановлены (оставлены без изменений): ") + databasesOf(r.notRestored)
                            + unreachedFolder(unreached) + QLatin1Char('\n') + seeLog() + notBack(r.notBack));
    }
    if (r.notBack.any())
        return Box::warning(success + notBack(r.notBack));
    return Box::information(success);
}

// ---- Automatic backup ------------------------------------------------------------------

Box of(const autobackup::Report &r)
{
    using Result = autobackup::Report::Result;
    // Starting and stopping each have their own confirmation; NotRead and NotWritten name the file
    // and the system's reason.
    switch (r.result) {
    case Result::On:
        return Box::information(QStringLiteral("Служба авто архивации успешно запущена!"));
    case Result::Off:
        return Box::information(QStringLiteral("Служба авто архивации успешно остановлена!"));
    case Result::NotRead:
        return Box::warning(QStringLiteral("Служба авто архивации не запущена!\nНе удалось прочитать ") + r.file +
                            QStringLiteral(": ") + r.why + QStringLiteral("\nПроверьте этот файл, затем повторите запуск."));
    case Result::NotWritten:
        return Box::warning(QStringLiteral("Служба авто архивации не запущена!\nНе удалось записать ") + r.file +
                            QStringLiteral(": ") + r.why +
                            QStringLiteral("\nПроверьте этот файл и его каталог, затем повторите запуск."));
    }
    // Reached only with a value outside the enumerators.
    return Box::warning(QString());
}

// ---- Service control and log export ----------------------------------------------------

namespace {

// Warn if anything failed, otherwise inform: the heading and each failed command on a line of
// its own, or the text of success.
Box warnIfFailed(const QList<CommandFailure> &failures, const QString &heading, const QString &done)
{
    // With no failures the done text is shown as information; otherwise each failed command
    // follows the heading on its own line, so a heading and two failures make three lines.
    if (failures.isEmpty())
        return Box::information(done);
    QString text = heading;
    for (const CommandFailure &f : failures)
        text += QLatin1Char('\n') + failed(f);
    return Box::warning(text);
}

QList<CommandFailure> listOf(const std::optional<CommandFailure> &failure)
{
    // Turns an optional failure into a list of none or one, so single-command reports share
    // warnIfFailed.
    return failure ? QList<CommandFailure>{*failure} : QList<CommandFailure>{};
}

} // namespace

Box of(const servicecontrol::MelvarisReport &report)
{
    // Any action other than Stop takes the start wording.
    if (report.action == servicecontrol::Action::Stop)
        return warnIfFailed(listOf(report.failed), QStringLiteral("Ошибка при остановке службы Melvaris!"),
                            QStringLiteral("Служба Melvaris остановлена!"));
    return warnIfFailed(listOf(report.failed), QStringLiteral("Ошибка при запуске службы Melvaris!"),
                        QStringLiteral("Служба Melvaris запущена!"));
}

Box of(const servicecontrol::FirebirdReport &report)
{
    if (report.action == servicecontrol::Action::Stop)
        return warnIfFailed(listOf(report.failed), QStringLiteral("Ошибка при остановке СУБД FireBird!"),
                            QStringLiteral("СУБД FireBird остановлена!"));
    return warnIfFailed(listOf(report.failed), QStringLiteral("Ошибка при запуске СУБД FireBird!"),
                        QStringLiteral("СУБД FireBird запущена!"));
}

Box of(const servicecontrol::SettingsEditReport &report)
{
    // The editor that did not start is checked first, then a refusal to restart, then the restart
    // itself.
    if (report.editorNotStarted)
        return Box::warning(QStringLiteral("Файл настроек не открыт!\n") + failed(*report.editorNotStarted));
    if (report.refused)
        return Box::warning(of(*report.refused, QStringLiteral("Служба Melvaris не перезапущена!")).text
                            + QStringLiteral("\nИзменения файла настроек вступят в силу после перезапуска службы."));
    return warnIfFailed(report.restartFailed, QStringLiteral("Ошибка при перезапуске службы Melvaris!"),
                        QStringLiteral("Внесенные изменения записаны!"));
}

Box of(const logexport::Report &report)
{
    // The reading flag picks between «could not read» and «could not write»; check names the
    // folder to inspect.
    if (!report.exported)
        return Box::warning(QStringLiteral("Логи работы не выгружены!\n")
                            + (report.reading ? QStringLiteral("Не удалось прочитать ") : QStringLiteral("Не удалось записать "))
                            + report.why + QStringLiteral("\nПроверьте каталог ") + report.check
                            + QStringLiteral(", затем повторите выгрузку."));
    return Box::information(QStringLiteral("Логи работы выгружены!"));
}

// ---- Watchdog --------------------------------------------------------------------------

Box of(const watchdog::StartReport &report)
{
    // A missing interval and an unwritten file warn; On leaves the switch for the information box.
    switch (report.result) {
    case watchdog::StartReport::Result::NoInterval:
        return Box::warning(QStringLiteral("Задайте временной интервал проверки!"));
    case watchdog::StartReport::Result::NotWritten:
        return Box::warning(QStringLiteral("Контроль работы Melvaris не запущен!\nНе удалось записать ") +
                            report.notWritten.file + QStringLiteral(": ") + report.notWritten.why +
                            QStringLiteral("\nПроверьте этот файл и его каталог, затем повторите запуск."));
    case watchdog::StartReport::Result::On:
        break;
    }
    return Box::information(QStringLiteral("Контроль работы Melvaris запущен!"));
}

Box of(const watchdog::StopReport &report)
{
    // When every file was emptied the stop is confirmed; otherwise each file left follows on its
    // own line.
    if (report.emptied())
        return Box::information(QStringLiteral("Контроль работы Melvaris отсановлен!"));
    QString text = QStringLiteral("Контроль работы Melvaris не остановлен!");
    for (const watchdog::FileFailure &f : report.notEmptied)
        text += QStringLiteral("\nНе удалось очистить ") + f.file + QStringLiteral(": ") + f.why;
    // The count picks singular or plural for the closing advice: one file asks to check this file,
    // two or more ask to check these files.
    return Box::warning(text + (report.notEmptied.size() == 1
                                    ? QStringLiteral("\nПроверьте этот файл и его каталог, затем повторите остановку.")
                                    : QStringLiteral("\nПроверьте эти файлы и их каталоги, затем повторите остановку.")));
}

// ---- Database and Melvaris updates -----------------------------------------------------

namespace {
namespace updatewords { // the update's own wording, apart from the other sections' helpers

// Why a folder that was to be root's alone was not used.
QString notSettled(const QString &folder, unpacked::Settled found)
{
    // Foreign means the path is a link, file or folder of another account; any other value is
    // worded as a failure to close the folder to other accounts.
    if (found == unpacked::Settled::Foreign)
        return folder + QStringLiteral(" — ссылка, файл или каталог другой учетной записи");
    return QStringLiteral("Не удалось закрыть доступ к каталогу ") + folder + QStringLiteral(" для других учетных записей");
}

QString notRun()
{
    // Ends a sentence with the note that the update script was not run, for the failures that stop
    // before it.
    return QStringLiteral("; скрипт обновления не запускался.");
}

// What stopped the update, one sentence for each failure.
struct Said {
    // Nothing was stopped: the choice stays, for the administrator to choose the file again.
    QString operator()(const updatejob::ArchiveRefused &f) const
    {
        return QStringLiteral("Выбранный архив не открыт: ") + f.why +
            QStringLiteral(". Выберите обычный файл архива; службы не останавливались.");
    }
    QString operator()(const updatejob::PasswordUnread &f) const
    {
        return QStringLiteral("Не удалось прочитать файл настроек ") + f.file + QStringLiteral(": ") + f.why +
            QStringLiteral("; архив не распаковывался. Проверьте этот файл, затем повторите обновление.");
    }
    QString operator()(const updatejob::NoPrivateFolder &f) const
    {
        return QStringLiteral("Не удалось создать в ") + f.parent +
            QStringLiteral(" каталог для распаковки архива; архив не распаковывался. Проверьте каталог ") + f.parent +
            QStringLiteral(", затем повторите обновление.");
    }
    // Nothing has been copied into the scratch folder.
    QString operator()(const updatejob::ScratchRefused &f) const
    {
        // Three cases: a missing scratch folder quotes mkdir's ending; a foreign entry asks the
        // administrator to remove it; anything else uses notSettled's wording.
        if (f.found == unpacked::Settled::Missing)
            return QStringLiteral("Не удалось создать каталог ") + f.scratch + QStringLiteral(" (mkdir: ") +
                ending(f.mkdir) + QStringLiteral("); архив не копировался.");
        if (f.found == unpacked::Settled::Foreign) {
            QString entry = f.scratch;
            // Strips trailing slashes so the path names the entry itself, keeping at least one
            // character: «/tmp/up//» becomes «/tmp/up», «/» stays «/».
            while (entry.size() > 1 && entry.endsWith(QLatin1Char('/')))
                entry.chop(1);
            return notSettled(f.scratch, f.found) +
                QStringLiteral("; в него ничего не копировалось. Проверьте и удалите ") + entry +
                QStringLiteral(", затем повторите обновление.");
        }
        return notSettled(f.scratch, f.found) + QStringLiteral("; архив не копировался.");
    }
    QString operator()(const updatejob::UnzipFailed &f) const
    {
        return QStringLiteral("Не удалось распаковать архив ") + f.archive + QStringLiteral(" (unzip: ") +
            ending(f.outcome) + QStringLiteral("). Проверьте, что архив цел, затем повторите обновление.");
    }
    QString operator()(const updatejob::CopyFailed &f) const
    {
        return QStringLiteral("Не удалось скопировать архив ") + f.archive + QStringLiteral(" в ") + f.folder +
            QStringLiteral(" (") + f.why + QStringLiteral("). Проверьте каталог ") + f.folder +
            QStringLiteral(", затем повторите обновление.");
    }
    QString operator()(const updatejob::TarFailed &f) const
    {
        return QStringLiteral("Не удалось распаковать архив в ") + f.scratch + QStringLiteral(" (tar: ") +
            ending(f.outcome) + QStringLiteral("). Проверьте, что архив цел и на диске есть место, затем повторите обновление.");
    }
    QString operator()(const updatejob::NotMovedHome &f) const
    {
        // The unpack folder is gone by now: the warning names the folder that stays.
        return QStringLiteral("Не удалось перенести каталог дистрибутива в ") + f.home +
            QStringLiteral("; скрипт обновления не запускался. Проверьте каталог ") + f.home +
            QStringLiteral(", затем повторите обновление.");
    }
    QString operator()(const updatejob::NoEdition &f) const
    {
        return QStringLiteral("В архиве ") + f.archive +
            QStringLiteral(" нет каталога tavrinel_linux, tavrinel_brek_linux или tavrinel_suvan_linux") + notRun();
    }
    QString operator()(const updatejob::NotSettled &f) const { return notSettled(f.folder, f.found) + notRun(); }
    QString operator()(const updatejob::UnpackedNotClosed &f) const
    {
        return QStringLiteral("Не удалось закрыть доступ к распакованным файлам в ") + f.scratch +
            QStringLiteral(" для других учетных записей") + notRun();
    }
    QString operator()(const updatejob::NotPatched &f) const
    {
        return QStringLiteral("Не удалось изменить установщик ") + f.installer + notRun();
    }
    QString operator()(const updatejob::ScriptFailed &f) const
    {
        // Only the script's failure points to the log; the other sentences name the file or folder
        // to check.
        return QStringLiteral("Скрипт обновления ") + f.script + QStringLiteral(" завершился с ошибкой (") +
            ending(f.outcome) + QStringLiteral(").\n") + seeLog();
    }
};

} // namespace updatewords
} // namespace

Box of(const updatejob::Report &report)
{
    // Only Database gets the database wording; any other Which is worded as the Melvaris service.
    const bool database = report.which == updatejob::Which::Database;
    // A service that did not come back is told whatever the update did.
    const QString services = notBack(report.notBack);
    if (report.failure) {
        const QString heading = database ? QStringLiteral("Обновление баз данных не выполнено!\n")
                                         : QStringLiteral("Обновление службы Melvaris не выполнено!\n");
        // std::visit calls the Said overload that matches the failure's alternative, so each
        // failure type contributes exactly one sentence.
        return Box::warning(heading + std::visit(updatewords::Said(), *report.failure) +
                            QStringLiteral("\nВерсия и время последнего обновления не изменены.") + services);
    }
    const QString success = database ? QStringLiteral("Обновление баз данных выполнено успешно!")
                                     : QStringLiteral("Обновление службы Melvaris выполнено успешно!");
    // The note on new files not given to firebird is only reached after a successful update.
    QString owners;
    if (report.notes.ownersNotGiven)
        owners = QStringLiteral("\nНовые файлы баз данных не переданы учетной записи firebird: ") + *report.notes.ownersNotGiven
            + QStringLiteral(".\nПроверьте каталог ") + firebird::BasesDir
            + QStringLiteral(" и выполните chown firebird:firebird для новых файлов *.FDB в нем.");
    // Information only when there is neither a service left down nor an owners note; either one
    // turns the success into a warning.
    return services.isEmpty() && owners.isEmpty() ? Box::information(success) : Box::warning(success + owners + services);
}

// ---- Manager self-update ---------------------------------------------------------------

namespace {
namespace selfupdatewords {

// What dpkg's database says of keldorn, against what the installation wanted, and what the
// administrator runs to finish or repeat it.
QString notInstalled(const selfupdate::InstallReport &r)
{
    // The offered version is rendered once and used both in the comparison and in the text.
    const QString offered = selfupdate::packageVersionOf(r.offered);
    QString text;
    // With dpkg's state the text sets it against the expected one; without it, dpkg-query's own
    // ending is given instead.
    if (r.state)
        text = QStringLiteral("Состояние пакета keldorn по данным dpkg: «%1», версия «%2» "
                              "(ожидалось «install ok installed», версия «%3»).")
                   .arg(r.state->status, r.state->version, offered);
    else
        text = QStringLiteral("dpkg не сообщил состояние пакета keldorn (dpkg-query: %1); ожидалась версия «%2».")
                   .arg(ending(r.query), offered);
    // The endings of dpkg -i and apt install -f are reported whichever branch came before.
    text += QStringLiteral("\ndpkg -i: %1; apt -y install -f: %2.").arg(ending(r.dpkg), ending(r.apt));
    // The offered version unpacked: only what it needs is missing. Anything else: the package
    // itself did not get in, and its installation by hand shows dpkg's reason.
    if (r.state && r.state->version == offered)
        text += QStringLiteral("\nУстановите недостающие зависимости и завершите установку вручную: apt -f install");
    else
        text += QStringLiteral("\nУстановите пакет вручную: wget %1; dpkg -i keldorn.deb; apt -f install").arg(r.package);
    return text;
}

} // namespace selfupdatewords
} // namespace

Box of(const selfupdate::Unreachable &r)
{
    // Uses the error title rather than the attention title the other boxes get.
    return Box::warning(QStringLiteral("Отсутствует подключение к ") + r.host + QLatin1Char('!'), Dialogs::errorTitle());
}

Box of(const selfupdate::CheckReport &r)
{
    using Result = selfupdate::CheckReport::Result;
    switch (r.result) {
    case Result::NoFolder:
        return Box::warning(QStringLiteral("Не удалось проверить обновление!\nНе создан каталог для загрузки в /tmp."));
    case Result::NoVersionFile:
        return Box::warning(QStringLiteral("Не удалось проверить обновление!\nФайл версии не получен с ") + r.host +
                            QLatin1Char('!'));
    case Result::Latest:
        return Box::information(QStringLiteral("Обновление отсутствует!"));
    case Result::Found:
        break;
    }
    return Box::information(QString());
}

Box of(const selfupdate::InstallReport &r)
{
    using Result = selfupdate::InstallReport::Result;
    // Missing is information, not a warning; every other failure starts with «Обновление не
    // установлено!».
    switch (r.result) {
    case Result::Installed:
        return Box::information(QStringLiteral("Обновление установлено!\nПерезапустите приложение!"));
    case Result::Missing:
        return Box::information(QStringLiteral("Файл обновления отсутствует!"));
    case Result::NotAPackage:
        return Box::warning(QStringLiteral(
            "Обновление не установлено!\nФайл обновления не является пакетом Debian (dpkg-deb не прочитал его)."));
    case Result::NotOffered:
        // Shows the name and version read from the file against keldorn's offered version.
        return Box::warning(
            QStringLiteral("Обновление не установлено!\nФайл обновления содержит пакет «%1» версии «%2» вместо keldorn версии «%3».")
                .arg(r.fields.name, r.fields.version, selfupdate::packageVersionOf(r.offered)));
    case Result::NotInstalled:
        return Box::warning(QStringLiteral("Обновление не установлено!\n") + selfupdatewords::notInstalled(r));
    }
    return Box::warning(QString());
}

// ---- One operation at a time -----------------------------------------------------------

Box of(const serverhold::Refusal &refusal, const QString &notDone)
{
    // Every refusal starts with the caller's notDone heading on its own line; the two busy cases
    // add that no service was stopped.
    const QString head = notDone + QLatin1Char('\n');
    const QString later = QStringLiteral("\nПовторите операцию после ее завершения; службы не останавливались.");
    switch (refusal.why) {
    case serverhold::Refusal::Why::Night:
        return Box::warning(head + QStringLiteral("Выполняется автоматическая архивация баз данных.") + later);
    case serverhold::Refusal::Why::OtherManager:
        return Box::warning(head + QStringLiteral("Другой запущенный экземпляр приложения выполняет операцию с сервером.") + later);
    case serverhold::Refusal::Why::Unopened:
        break;
    }
    // Unopened leaves the switch: detail names the lock file that could not be opened, and the
    // settings folder to check is fixed.
    return Box::warning(head + QStringLiteral("Не удалось открыть файл блокировки ") + refusal.detail +
                        QStringLiteral(".\nПроверьте каталог /root/keldorn/settings, затем повторите операцию."));
}

namespace {

QString broughtBackLine(serverhold::Thing thing, bool ok)
{
    // One phrase per thing, positive when ok and negative otherwise; a value outside the
    // enumerators gives an empty string.
    switch (thing) {
    case serverhold::Thing::Networking:
        return ok ? QStringLiteral("сеть включена") : QStringLiteral("сеть не включена");
    case serverhold::Thing::Firebird:
        return ok ? QStringLiteral("СУБД FireBird запущена") : QStringLiteral("СУБД FireBird не запущена");
    case serverhold::Thing::Melvaris:
        return ok ? QStringLiteral("служба Melvaris запущена") : QStringLiteral("служба Melvaris не запущена");
    case serverhold::Thing::Watchdog:
        return ok ? QStringLiteral("контроль службы Melvaris возобновлен")
                  : QStringLiteral("контроль службы Melvaris не возобновлен");
    }
    return QString();
}

} // namespace

Box of(const serverhold::BroughtBack &back)
{
    // Collects the things in the order they were put back, so serverhold::leftOff can word what
    // the interrupted operation left.
    QList<serverhold::Thing> left;
    for (const serverhold::PutBack &p : back.done)
        left << p.thing;
    QString text = QStringLiteral("Предыдущая операция была прервана: ") + serverhold::leftOff(left)
        + QStringLiteral(".\nПри запуске приложения:");
    bool allBack = true;
    for (const serverhold::PutBack &p : back.done) {
        // Each thing gets its own line; a failure clears allBack and appends the failed command in
        // lower case after the colon, with a request to run it by hand.
        text += QLatin1Char('\n') + broughtBackLine(p.thing, !p.failure);
        if (p.failure) {
            allBack = false;
            text += QStringLiteral(": ") + failed(*p.failure, true) + QStringLiteral(" Выполните ее вручную.");
        }
    }
    text += QLatin1Char('\n') + seeLog();
    // Information only when every thing came back; one failure is enough for a warning.
    return allBack ? Box::information(text) : Box::warning(text);
}

} // namespace boxes

#pragma once
#include "autobackup.h"
#include "box.h"
#include "connection.h"
#include "logexport.h"
#include "manualbackup.h"
#include "report.h"
#include "restore.h"
#include "selfupdate.h"
#include "serverhold.h"
#include "servicecontrol.h"
#include "updatejob.h"
#include "watchdog.h"

// Every operation's report becomes the box the administrator reads here, and only here: the
// texts of the final boxes are assembled in boxes.cpp, one overload of of() per report, in the
// order of the tabs.
namespace boxes {

// ---- Connection settings and admin password --------------------------------------------

Box of(const connection::Saved &saved);

// ---- Manual backup ---------------------------------------------------------------------

Box of(const manualbackup::Report &report);

// ---- Restore ---------------------------------------------------------------------------

Box of(const restore::Report &report);

// ---- Automatic backup ------------------------------------------------------------------
Box of(const autobackup::Report &report);

// ---- Service control and log export ----------------------------------------------------

Box of(const servicecontrol::MelvarisReport &report);
Box of(const servicecontrol::FirebirdReport &report);
Box of(const servicecontrol::SettingsEditReport &report);
Box of(const logexport::Report &report);

// ---- Watchdog --------------------------------------------------------------------------

Box of(const watchdog::StartReport &report);
Box of(const watchdog::StopReport &report);

// ---- Database and Melvaris updates -----------------------------------------------------

// Success, success with a service not back, or what stopped the update, with the services
// that did not come back.
Box of(const updatejob::Report &report);

// ---- Manager self-update ---------------------------------------------------------------
Box of(const selfupdate::Unreachable &report);
// Found asks whether to install instead of showing a box: it gives none (an empty text).
Box of(const selfupdate::CheckReport &report);
Box of(const selfupdate::InstallReport &report);

// ---- One operation at a time -----------------------------------------------------------

// Why an operation did not begin: the night or another manager holds the server. `notDone`
// is the operation's own first line ("Архивация баз данных не выполнена!").
Box of(const serverhold::Refusal &refusal, const QString &notDone);
// What the start put back of an operation that did not end.
Box of(const serverhold::BroughtBack &back);

} // namespace boxes

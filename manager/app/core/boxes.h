#pragma once
#include "box.h"
#include "logexport.h"
#include "report.h"
#include "servicecontrol.h"
#include "watchdog.h"

// Every operation's report becomes the box the administrator reads here, and only here: the
// texts of the final boxes are assembled in boxes.cpp, one overload of of() per report, in the
// order of the tabs.
namespace boxes {

// ---- Connection settings and admin password --------------------------------------------

// ---- Manual backup ---------------------------------------------------------------------

// ---- Restore ---------------------------------------------------------------------------

// ---- Automatic backup ------------------------------------------------------------------

// ---- Service control and log export ----------------------------------------------------

Box of(const servicecontrol::MelvarisReport &report);
Box of(const servicecontrol::FirebirdReport &report);
Box of(const servicecontrol::SettingsEditReport &report);
Box of(const logexport::Report &report);

// ---- Watchdog --------------------------------------------------------------------------

Box of(const watchdog::StartReport &report);
Box of(const watchdog::StopReport &report);

// ---- Database and Melvaris updates -----------------------------------------------------

// ---- Manager self-update ---------------------------------------------------------------

} // namespace boxes

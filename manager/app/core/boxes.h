#pragma once
#include "box.h"
#include "connection.h"
#include "manualbackup.h"
#include "report.h"
#include "restore.h"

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

// ---- Service control and log export ----------------------------------------------------

// ---- Watchdog --------------------------------------------------------------------------

// ---- Database and Melvaris updates -----------------------------------------------------

// ---- Manager self-update ---------------------------------------------------------------

} // namespace boxes

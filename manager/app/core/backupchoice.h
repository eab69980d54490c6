#pragma once
#include <QStringList>
#include <array>

// The backup choice of the first tab: the box for all databases (CheckAllBase), the four single
// boxes (CheckBaseFDB, CheckBlobFDB, CheckBinFDB, CheckDocFDB) and the button that starts the
// backup (BtnCreateBackup), as the window shows them, and the rules of their clicks. Three
// things hold after every rule: while the box for all is ticked the single boxes are unticked
// and disabled; while a single box is ticked the box for all is unticked and disabled; the
// button is enabled exactly while some box is ticked.
namespace backupchoice {

struct Box {
    bool enabled = true;
    bool ticked = false;
};

// As the form starts it: every box enabled and unticked, the button disabled.
struct State {
    Box all;
    std::array<Box, 4> single; // in the order of firebird::Databases: BASE, BLOB, BIN, DOC
    bool create = false;       // BtnCreateBackup enabled
    // How many single boxes are not ticked. The single-box rule decides from this count, not
    // from the boxes, when the last ticked one has been cleared; the box for all leaves it alone.
    int check = 4;
};

// After a click on a box, which the click has already ticked or cleared. A click on a disabled
// box never comes: Qt does not pass it on.
void allClicked(State &s);
void singleClicked(State &s, int database);

// At the end of a backup or a restore: back to the form's state, the count at 4.
void reset(State &s);

// The databases a backup saves, in the order of firebird::Databases.
QStringList chosen(const State &s);

} // namespace backupchoice

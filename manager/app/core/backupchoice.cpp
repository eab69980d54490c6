/*
 * Applies the click rules of the backup choice to a State, which each rule changes in place, and
 * lists the databases that State selects.
 */
#include "backupchoice.h"
#include "firebird.h"

namespace backupchoice {

void allClicked(State &s)
{
    s.create = s.all.ticked;
    for (Box &b : s.single)
        b = {!s.all.ticked, false};
}

void singleClicked(State &s, int database)
{
    if (s.single[database].ticked) {
        s.create = true;
        s.all.enabled = false;
        --s.check;
        return;
    }
    ++s.check;
    // Ticking BASE and BLOB brings the count to 2; clearing both brings it back to 4.
    if (s.check == 4) {
        s.create = false;
        s.all.enabled = true;
    }
}

void reset(State &s)
{
    s = State();
}

QStringList chosen(const State &s)
{
    QStringList out;
    for (int i = 0; i < 4; ++i) {
        if (s.all.ticked || s.single[i].ticked)
            out << firebird::Databases[i];
    }
    return out;
}

} // namespace backupchoice

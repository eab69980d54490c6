#pragma once
// The schedule tab's day and hour buttons, in the order of their codes (RadioDay1..8 are the
// day codes 1..8, RadioTime1..9 the hour codes of autobackup::hourCode).
#include "autobackup.h"
#include "gui.h"

#include <QRadioButton>
#include <array>

namespace schedule {

inline std::array<QRadioButton *, autobackup::DayButtons> dayButtons(const gui::Ui_MainWindow &w)
{
    return {w.RadioDay1, w.RadioDay2, w.RadioDay3, w.RadioDay4, w.RadioDay5, w.RadioDay6, w.RadioDay7, w.RadioDay8};
}

inline std::array<QRadioButton *, autobackup::TimeButtons> timeButtons(const gui::Ui_MainWindow &w)
{
    return {w.RadioTime1, w.RadioTime2, w.RadioTime3, w.RadioTime4, w.RadioTime5,
            w.RadioTime6, w.RadioTime7, w.RadioTime8, w.RadioTime9};
}

} // namespace schedule

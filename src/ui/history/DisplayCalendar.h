// The moment, time zone and locale the history screens format dates with. The live value
// follows the system; tests and screenshots fix all three so day labels do not depend on
// when or where they run.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <functional>

#include "core/values/Date.h"

namespace dictova {

struct DisplayCalendar {
    std::function<QDateTime()> now;
    QTimeZone zone;
    QLocale locale;

    // The current moment, the system's time zone and the application's default locale, read
    // afresh at every use.
    static DisplayCalendar system();

    // A stored date as a moment in this calendar's zone.
    QDateTime dateTime(const Date& date) const;
    QDateTime currentDateTime() const;
};

}  // namespace dictova

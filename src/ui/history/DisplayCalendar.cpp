/*
 * Places stored dates and the current moment in the calendar's own zone.
 */
#include "ui/history/DisplayCalendar.h"

#include <cmath>

namespace dictova {

DisplayCalendar DisplayCalendar::system() {
    DisplayCalendar calendar;
    calendar.now = [] { return QDateTime::currentDateTime(); };
    calendar.zone = QTimeZone::systemTimeZone();
    calendar.locale = QLocale();
    return calendar;
}

QDateTime DisplayCalendar::dateTime(const Date& date) const {
    // Rounding comes before the cast, which would otherwise cut 1.9999 ms down to 1.
    const double millis = std::round(date.unix() * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(millis), zone);
}

QDateTime DisplayCalendar::currentDateTime() const {
    // An empty `now` falls back to the system clock.
    return (now ? now() : QDateTime::currentDateTime()).toTimeZone(zone);
}

}  // namespace dictova

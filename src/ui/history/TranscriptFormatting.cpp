#include "ui/history/TranscriptFormatting.h"

#include "ui/common/LocaleDateTime.h"
#include "ui/common/Localization.h"

namespace dictova::TranscriptFormatting {

namespace {

// Whole days from `from` to `to`: calendar days, less one when the time of day has not come
// round yet (a date three days and five hours back is three days old).
qint64 wholeDaysBetween(const QDateTime& from, const QDateTime& to) {
    qint64 days = from.date().daysTo(to.date());
    if (days > 0 && to.time() < from.time()) {
        --days;
    } else if (days < 0 && to.time() > from.time()) {
        ++days;
    }
    return days;
}

}  // namespace

QString seconds(double value) {
    return QString::asprintf("%.1fs", value);
}

QString relativeDayLabel(const Date& date, const DisplayCalendar& calendar) {
    const QDateTime when = calendar.dateTime(date);
    const QDateTime now = calendar.currentDateTime();
    const qint64 calendarDays = when.date().daysTo(now.date());
    if (calendarDays == 0) {
        return localized("Today");
    }
    if (calendarDays == 1) {
        return localized("Yesterday");
    }
    if (wholeDaysBetween(when, now) <= 6) {
        return LocaleDateTime::weekday(when.date(), calendar.locale);
    }
    return LocaleDateTime::mediumDate(when.date(), calendar.locale);
}

QString shortTime(const Date& date, const DisplayCalendar& calendar) {
    return LocaleDateTime::shortTime(calendar.dateTime(date).time(), calendar.locale);
}

QString longDateShortTime(const Date& date, const DisplayCalendar& calendar) {
    const QDateTime when = calendar.dateTime(date);
    return LocaleDateTime::longDateShortTime(when.date(), when.time(), calendar.locale);
}

}  // namespace dictova::TranscriptFormatting

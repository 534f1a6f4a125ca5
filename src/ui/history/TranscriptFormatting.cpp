#include "ui/history/TranscriptFormatting.h"

#include <QRegularExpression>

#include "ui/common/Localization.h"

namespace dictova::TranscriptFormatting {

namespace {

// The locale's long date format without its weekday ("dddd, MMMM d, yyyy" gives
// "MMMM d, yyyy"; "yyyy年M月d日dddd" gives "yyyy年M月d日").
QString longDateFormatWithoutWeekday(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("[,，、\\s]*dddd[,，、\\s]*"));
    const auto match = weekday.match(format);
    if (match.hasMatch()) {
        const bool atEdge = match.capturedStart() == 0 || match.capturedEnd() == format.size();
        format.replace(match.capturedStart(), match.capturedLength(),
                       atEdge ? QString() : QStringLiteral(" "));
    }
    return format.trimmed();
}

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
        return calendar.locale.toString(when.date(), QStringLiteral("dddd"));
    }
    return mediumDate(when.date(), calendar.locale);
}

QString shortTime(const Date& date, const DisplayCalendar& calendar) {
    return calendar.locale.toString(calendar.dateTime(date).time(), QLocale::ShortFormat);
}

QString longDateShortTime(const Date& date, const DisplayCalendar& calendar) {
    const QDateTime when = calendar.dateTime(date);
    return calendar.locale.toString(when.date(), longDateFormatWithoutWeekday(calendar.locale)) +
           QStringLiteral(" ") + calendar.locale.toString(when.time(), QLocale::ShortFormat);
}

QString mediumDate(const QDate& date, const QLocale& locale) {
    QString format = longDateFormatWithoutWeekday(locale);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format);
}

}  // namespace dictova::TranscriptFormatting

// The texts a transcript's row and details show for dates, times and durations.
#pragma once

#include <QString>

#include "core/values/Date.h"
#include "ui/history/DisplayCalendar.h"

namespace dictova::TranscriptFormatting {

// Seconds with one decimal and the letter s: 4.2s.
QString seconds(double value);

// "Today", "Yesterday" (both localized), the weekday name within the last six whole days,
// else the date in the locale's medium style.
QString relativeDayLabel(const Date& date, const DisplayCalendar& calendar);

// The time of day in the locale's short style.
QString shortTime(const Date& date, const DisplayCalendar& calendar);

// The date in the locale's long style (without weekday) and the time in its short style.
QString longDateShortTime(const Date& date, const DisplayCalendar& calendar);

}  // namespace dictova::TranscriptFormatting

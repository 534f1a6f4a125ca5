// Dates and times as the interface locale writes them. Qt's own patterns know no flexible
// day period ("B" of the Chinese short time) and print it as a letter, so every date and
// time the screens show is formatted here, with ICU's formatters and the Gregorian calendar.
// The functions take the wall-clock date and time already in the zone to show.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

namespace dictova::LocaleDateTime {

// The time of day in the locale's short style: "9:42 AM", "上午9:42", "09:42".
QString shortTime(QTime time, const QLocale& locale);

// The date in the locale's medium style: "Dec 17, 2026", "17.12.2026".
QString mediumDate(QDate date, const QLocale& locale);

// The date in the locale's long style and the time in its short style, joined as the locale
// joins them: "December 17, 2026 at 9:42 AM".
QString longDateShortTime(QDate date, QTime time, const QLocale& locale);

// The weekday's full name as it stands alone: "Tuesday", "星期二".
QString weekday(QDate date, const QLocale& locale);

}  // namespace dictova::LocaleDateTime

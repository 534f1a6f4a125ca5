#include "ui/common/LocaleDateTime.h"

#include <QDateTime>
#include <QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "ui/common/IcuLocale.h"

namespace dictova::LocaleDateTime {

namespace {

enum class Style { shortTime, mediumDate, longDateShortTime, weekday };

// The ICU locale of the tag the formatters are cached under, so that a cached formatter is
// the one every locale of that tag would build (the C locale's tag is "en").
icu::Locale icuLocale(const QString& bcp47Name) {
    const std::string id = icuLocaleId(bcp47Name.toStdString());
    icu::Locale result = id.empty() ? icu::Locale::getRoot() : icu::Locale(id.c_str());
    // The screens count years as Qt's calendar does (a Thai locale would otherwise count
    // Buddhist years).
    UErrorCode status = U_ZERO_ERROR;
    result.setKeywordValue("calendar", "gregorian", status);
    return result;
}

std::unique_ptr<icu::DateFormat> makeFormatter(Style style, const icu::Locale& locale) {
    std::unique_ptr<icu::DateFormat> formatter;
    switch (style) {
        case Style::shortTime:
            formatter.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
            break;
        case Style::mediumDate:
            formatter.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
            break;
        case Style::longDateShortTime:
            formatter.reset(icu::DateFormat::createDateTimeInstance(
                icu::DateFormat::kLong, icu::DateFormat::kShort, locale));
            break;
        case Style::weekday: {
            UErrorCode status = U_ZERO_ERROR;
            formatter = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"cccc"), locale,
                                                                status);
            if (U_FAILURE(status)) {
                formatter.reset();
            }
            break;
        }
    }
    if (formatter) {
        // Fields are given as wall-clock values in UTC; the zone was applied by the caller.
        formatter->adoptTimeZone(icu::TimeZone::createTimeZone(u"Etc/UTC"));
    }
    return formatter;
}

// Formatters are costly to build and the history formats a time for every row: one per
// locale and style, kept for the thread's life.
icu::DateFormat* formatter(Style style, const QLocale& locale) {
    thread_local std::map<std::tuple<QString, Style>, std::unique_ptr<icu::DateFormat>> cache;
    const QString tag = locale.bcp47Name();
    const auto key = std::make_tuple(tag, style);
    auto found = cache.find(key);
    if (found == cache.end()) {
        found = cache.emplace(key, makeFormatter(style, icuLocale(tag))).first;
    }
    return found->second.get();
}

QString format(Style style, QDate date, QTime time, const QLocale& locale) {
    const QDateTime wallClock(date, time, QTimeZone::utc());
    auto* shown = formatter(style, locale);
    if (shown == nullptr || !wallClock.isValid()) {
        return {};
    }
    icu::UnicodeString text;
    shown->format(static_cast<UDate>(wallClock.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace

QString shortTime(QTime time, const QLocale& locale) {
    return format(Style::shortTime, QDate(2001, 1, 1), time, locale);
}

QString mediumDate(QDate date, const QLocale& locale) {
    return format(Style::mediumDate, date, QTime(12, 0), locale);
}

QString longDateShortTime(QDate date, QTime time, const QLocale& locale) {
    return format(Style::longDateShortTime, date, time, locale);
}

QString weekday(QDate date, const QLocale& locale) {
    return format(Style::weekday, date, QTime(12, 0), locale);
}

}  // namespace dictova::LocaleDateTime

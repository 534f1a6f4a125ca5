// What the history screen tests share: a Qt application on the offscreen platform, a fixed
// calendar (Thursday 17 December 2026, 10:00 in Berlin, US English) and transcripts.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <string>

#include "core/records/Transcript.h"
#include "support/OffscreenApplication.h"
#include "ui/common/Localization.h"
#include "ui/common/SymbolIcons.h"
#include "ui/history/DisplayCalendar.h"

namespace dictova::testing {

// Fixed inputs for the history tests: every date is built in 2026 Berlin time, and the fixture
// puts the application, icons and language into the same state before each test. The zone is made
// once, on first use.
inline const QTimeZone& berlin() {
    static const QTimeZone zone("Europe/Berlin");
    return zone;
}

inline QDateTime berlinTime(int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), berlin());
}

// Another zone changes only how moments are displayed; now stays 10:00 in Berlin.
inline DisplayCalendar fixedCalendar(QTimeZone zone = berlin()) {
    DisplayCalendar calendar;
    calendar.now = [] { return berlinTime(12, 17, 10); };
    calendar.zone = std::move(zone);
    calendar.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return calendar;
}

// Dividing by 1000.0 keeps the milliseconds: 1500 becomes 1.5 seconds.
inline Date dateOf(const QDateTime& moment) {
    return Date::fromUnix(static_cast<double>(moment.toMSecsSinceEpoch()) / 1000.0);
}

// Random ids keep entries with equal text apart. The timestamp is 09:30, half an hour before the
// calendar's now.
inline Transcript transcript(std::string text, double duration = 4.2) {
    Transcript entry;
    entry.id = Uuid::random();
    entry.timestamp = dateOf(berlinTime(12, 17, 9, 30));
    entry.text = std::move(text);
    entry.audioPath = "/nowhere/recording.wav";
    entry.duration = duration;
    return entry;
}

class HistoryUiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes first, as widgets need an application.
        offscreenApplication();
        SymbolIcons::setThemeIconsEnabled(false);
        Localization::apply("en");
    }
};

}  // namespace dictova::testing

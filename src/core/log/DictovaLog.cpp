/*
 * Gives each log category its journal name and its own process-wide logger. The name-to-category
 * lookup searches the same list of categories that builds the logger table, and that table is
 * filled once, on the first request for a category logger. The named accessors all go through
 * logger(), which uses the enum value as an index into the table. The diagnostics logger stands
 * apart: it has no Category and is built separately on its first call.
 */
#include "core/log/DictovaLog.h"

#include <utility>

#include "core/common/Immortal.h"
#include "core/values/RawValueLookup.h"

namespace dictova::DictovaLog {

// The names are written out because they do not always follow the enumerator: sound is
// "SoundEffect" and aiEnhance is "AIEnhance". With no default label, a compiler can warn about an
// enumerator that has no case. The return after the switch serves only values outside the
// enumeration.
std::string_view rawValue(Category category) {
    switch (category) {
        case Category::app:
            return "App";
        case Category::caches:
            return "Caches";
        case Category::transcription:
            return "Transcription";
        case Category::models:
            return "Models";
        case Category::recording:
            return "Recording";
        case Category::media:
            return "Media";
        case Category::pasteboard:
            return "Pasteboard";
        case Category::sound:
            return "SoundEffect";
        case Category::hotKey:
            return "HotKey";
        case Category::keyEvent:
            return "KeyEvent";
        case Category::parakeet:
            return "Parakeet";
        case Category::qwen3:
            return "Qwen3";
        case Category::history:
            return "History";
        case Category::settings:
            return "Settings";
        case Category::permissions:
            return "Permissions";
        case Category::aiEnhance:
            return "AIEnhance";
        case Category::home:
            return "Home";
        case Category::cloudTranscription:
            return "CloudTranscription";
        case Category::systemASR:
            return "SystemASR";
    }
    return "App";
}

// Works from allCategories, so a category missing from that array could not be found by its name.
std::optional<Category> categoryFromRawValue(std::string_view raw) {
    return caseWithRawValue(allCategories, raw);
}

namespace {

using LoggerTable = std::array<Logger, categoryCount>;

// Expands to one Logger per index, so the array is built in place and Logger needs no default
// constructor. Slot 7, for example, takes allCategories[7], which is Category::sound, and so gets
// the name "SoundEffect".
template <std::size_t... I>
LoggerTable makeLoggers(std::index_sequence<I...>) {
    return {Logger(DictovaCoreConstants::bundleIdentifier, rawValue(allCategories[I]))...};
}

const LoggerTable& loggers() {
    // A function-local static is initialised exactly once, even when several
    // threads ask for their first logger at the same time.
    static Immortal<const LoggerTable> table(
        makeLoggers(std::make_index_sequence<categoryCount>{}));
    return table.get();
}

}  // namespace

// The index is right only while allCategories keeps declaration order and the enumerators count up
// from zero. A new category therefore needs its enumerator, its array entry and a larger
// categoryCount together, since operator[] does not check the range.
const Logger& logger(Category category) {
    return loggers()[static_cast<std::size_t>(category)];
}

const Logger& app() {
    return logger(Category::app);
}
const Logger& caches() {
    return logger(Category::caches);
}
const Logger& transcription() {
    return logger(Category::transcription);
}
const Logger& models() {
    return logger(Category::models);
}
const Logger& recording() {
    return logger(Category::recording);
}
const Logger& media() {
    return logger(Category::media);
}
const Logger& pasteboard() {
    return logger(Category::pasteboard);
}
const Logger& sound() {
    return logger(Category::sound);
}
const Logger& hotKey() {
    return logger(Category::hotKey);
}
const Logger& keyEvent() {
    return logger(Category::keyEvent);
}
const Logger& parakeet() {
    return logger(Category::parakeet);
}
const Logger& qwen3() {
    return logger(Category::qwen3);
}
const Logger& history() {
    return logger(Category::history);
}
const Logger& settings() {
    return logger(Category::settings);
}
const Logger& permissions() {
    return logger(Category::permissions);
}
const Logger& aiEnhance() {
    return logger(Category::aiEnhance);
}
const Logger& home() {
    return logger(Category::home);
}
const Logger& cloudTranscription() {
    return logger(Category::cloudTranscription);
}
const Logger& systemASR() {
    return logger(Category::systemASR);
}

// Because "Diagnostics" is not a Category, categoryFromRawValue does not return it. The local
// static hides the logger() function inside this body.
const Logger& diagnostics() {
    static Immortal<const Logger> logger(DictovaCoreConstants::bundleIdentifier,
                                                     "Diagnostics");
    return logger.get();
}

}  // namespace dictova::DictovaLog

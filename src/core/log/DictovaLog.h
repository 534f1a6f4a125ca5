#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

#include "core/log/LogCapture.h"
#include "core/log/Logger.h"

namespace dictova {

namespace DictovaCoreConstants {
// The subsystem of every logger and the name of the application folder.
inline constexpr std::string_view bundleIdentifier = "com.dictova.macos";
}  // namespace DictovaCoreConstants

namespace DictovaLog {

enum class Category {
    app,
    caches,
    transcription,
    models,
    recording,
    media,
    pasteboard,
    sound,
    hotKey,
    keyEvent,
    parakeet,
    qwen3,
    history,
    settings,
    permissions,
    aiEnhance,
    home,
    cloudTranscription,
    systemASR,
};

inline constexpr std::size_t categoryCount = 19;

// Every case, in declaration order.
inline constexpr std::array<Category, categoryCount> allCategories = {
    Category::app,        Category::caches,    Category::transcription,
    Category::models,     Category::recording, Category::media,
    Category::pasteboard, Category::sound,     Category::hotKey,
    Category::keyEvent,   Category::parakeet,  Category::qwen3,
    Category::history,    Category::settings,  Category::permissions,
    Category::aiEnhance,  Category::home,      Category::cloudTranscription,
    Category::systemASR,
};

// The category name as it appears in the journal's CATEGORY field.
std::string_view rawValue(Category category);
// Exact, case-sensitive match of a raw value; nullopt for anything else.
std::optional<Category> categoryFromRawValue(std::string_view raw);
inline std::optional<Category> fromRawValue(std::type_identity<Category>, std::string_view raw) {
    return categoryFromRawValue(raw);
}

// The logger of a category, created on first use and kept for the process.
const Logger& logger(Category category);

const Logger& app();
const Logger& caches();
const Logger& transcription();
const Logger& models();
const Logger& recording();
const Logger& media();
const Logger& pasteboard();
const Logger& sound();
const Logger& hotKey();
const Logger& keyEvent();
const Logger& parakeet();
const Logger& qwen3();
const Logger& history();
const Logger& settings();
const Logger& permissions();
const Logger& aiEnhance();
const Logger& home();
const Logger& cloudTranscription();
const Logger& systemASR();

// Start-up's own logger, category "Diagnostics", same subsystem.
const Logger& diagnostics();

}  // namespace DictovaLog

}  // namespace dictova

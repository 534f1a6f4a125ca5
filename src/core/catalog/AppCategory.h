#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace dictova {

// The kind of application a dictation goes into; picks the formatting part of the AI prompt.
enum class AppCategory { messaging, email, social, notes, search, code, ai, unknown };

std::string_view rawValue(AppCategory category);
// Exact, case-sensitive match of a raw value.
std::optional<AppCategory> fromRawValue(std::type_identity<AppCategory>, std::string_view raw);

namespace AppCategories {

std::span<const AppCategory> allCases();
// Every case but `unknown`.
std::span<const AppCategory> configurableCases();
std::optional<AppCategory> fromRawValue(std::string_view raw);
std::string_view displayName(AppCategory category);
// Symbol name of the category's icon; the interface maps it to its own icon set.
std::string_view iconName(AppCategory category);

// The macOS bundle identifiers of the category's well-known applications (47 in all).
const std::vector<std::string>& bundleIdentifiers(AppCategory category);
// Flatpak application ids, desktop-entry ids and WM_CLASS names of the category's Linux
// applications, which is how the frontmost application is named on Linux.
const std::vector<std::string>& linuxIdentifiers(AppCategory category);

// Bundle identifiers match exactly; Linux identifiers ignore ASCII letter case and a trailing
// ".desktop". A missing, empty or unlisted identifier gives `unknown`.
AppCategory fromBundleIdentifier(std::optional<std::string_view> identifier);
// The first of several names of one application (application id, desktop id, WM_CLASS) that
// has a category.
AppCategory fromIdentifiers(std::span<const std::string> identifiers);

}  // namespace AppCategories
}  // namespace dictova

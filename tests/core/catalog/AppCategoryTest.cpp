/*
 * Checks how applications are sorted into categories. The first test pins the fixed facts of each
 * category, the others the lookup from an application identifier to its category. That lookup
 * takes macOS bundle identifiers as well as the names Linux desktops report, and anything it does
 * not know becomes the unknown category instead of an error. Two tables of examples are backed by
 * a sweep over the registered identifiers, which finds duplicates and entries the lookup cannot
 * reach.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/catalog/AppCategory.h"
#include "core/json/Json.h"

namespace dictova {

// Lets gtest print a category by its raw name in failure messages. It stands outside the unnamed
// namespace below because gtest finds it by argument-dependent lookup, which searches the
// namespace of the enum and would not look into the unnamed one.
void PrintTo(AppCategory category, std::ostream* out) {
    *out << rawValue(category);
}

namespace {

TEST(AppCategory, CasesWithRawValuesNamesAndIcons) {
    struct Row {
        AppCategory category;
        const char* raw;
        const char* name;
        const char* icon;
        // Number of macOS bundle identifiers only; the Linux names are not counted here. Adding an
        // identifier means raising this number and the total in the sweep test below.
        size_t bundleCount;
    };
    const Row rows[] = {
        {AppCategory::messaging, "messaging", "Messaging", "message.fill", 11},
        {AppCategory::email, "email", "Email", "envelope.fill", 6},
        {AppCategory::social, "social", "Social", "person.2.fill", 1},
        {AppCategory::notes, "notes", "Notes", "note.text", 8},
        {AppCategory::search, "search", "Search", "magnifyingglass", 6},
        {AppCategory::code, "code", "Code", "chevron.left.forwardslash.chevron.right", 12},
        {AppCategory::ai, "ai", "AI", "sparkles", 3},
        {AppCategory::unknown, "unknown", "Other", "questionmark.app", 0},
    };
    // Has to stop the test on a mismatch, as the loop reads allCases() by row index and the order
    // of the rows is checked too.
    ASSERT_EQ(AppCategories::allCases().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(AppCategories::allCases()[i], row.category);
        EXPECT_EQ(rawValue(row.category), row.raw);
        EXPECT_EQ(AppCategories::fromRawValue(row.raw), row.category);
        EXPECT_EQ(AppCategories::displayName(row.category), row.name);
        EXPECT_EQ(AppCategories::iconName(row.category), row.icon);
        EXPECT_EQ(AppCategories::bundleIdentifiers(row.category).size(), row.bundleCount);
    }
    // "Messaging" is the display name, not the raw value, and the two must not be mixed up. The
    // JSON check with "AI" below makes the same distinction, but there the failure is an
    // exception.
    EXPECT_EQ(AppCategories::fromRawValue("Messaging"), std::nullopt);
    EXPECT_EQ(json::read<AppCategory>(json::parse(R"("ai")")), AppCategory::ai);
    EXPECT_THROW(json::read<AppCategory>(json::parse(R"("AI")")), json::JsonError);
    EXPECT_EQ(json::dump(json::write(AppCategory::unknown)), R"("unknown")");

    std::vector<AppCategory> configurable(AppCategories::configurableCases().begin(),
                                          AppCategories::configurableCases().end());
    // The configurable cases are all cases but the last. This works because unknown is the last
    // row above, so a category added after it would break the comparison.
    EXPECT_EQ(configurable, std::vector<AppCategory>(AppCategories::allCases().begin(),
                                                     AppCategories::allCases().end() - 1));
}

TEST(AppCategory, BundleIdentifiersMatchExactly) {
    struct Case {
        std::optional<std::string_view> identifier;
        AppCategory expected;
    };
    // Bundle identifiers are compared with case and blanks intact: "com.apple.Safari" is a search
    // application, while the lower-case form and the one with a trailing blank are unknown. A
    // missing identifier and an empty one are both accepted and give unknown.
    const Case cases[] = {
        {"com.apple.Safari", AppCategory::search},
        {"com.apple.safari", AppCategory::unknown},
        {"COM.APPLE.SAFARI", AppCategory::unknown},
        {std::nullopt, AppCategory::unknown},
        {"", AppCategory::unknown},
        {"com.microsoft.teams2", AppCategory::messaging},
        {"com.microsoft.teams", AppCategory::messaging},
        {"com.sublimetext.4", AppCategory::code},
        {"com.sublimetext.3", AppCategory::code},
        {"maccatalyst.com.atebits.Tweetie2", AppCategory::social},
        {"com.todesktop.230313mzl4w4u92", AppCategory::code},
        {"ai.perplexity.mac", AppCategory::ai},
        {"com.apple.mail", AppCategory::email},
        {"com.apple.Notes", AppCategory::notes},
        {"com.apple.Safari ", AppCategory::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.identifier.value_or("<none>")));
        EXPECT_EQ(AppCategories::fromBundleIdentifier(c.identifier), c.expected);
    }
}

TEST(AppCategory, EveryIdentifierBelongsToOneCategory) {
    // Both sets live outside the loop over the categories, so an identifier listed under two
    // categories is found as well as one listed twice in the same category.
    std::set<std::string> bundle;
    size_t bundleCount = 0;
    std::set<std::string> linuxLowered;
    for (AppCategory category : AppCategories::allCases()) {
        for (const auto& identifier : AppCategories::bundleIdentifiers(category)) {
            ++bundleCount;
            // insert() returns false in its second member when the value was already there, which
            // is how a duplicate shows.
            EXPECT_TRUE(bundle.insert(identifier).second) << identifier;
            EXPECT_EQ(AppCategories::fromBundleIdentifier(identifier), category) << identifier;
        }
        for (const auto& identifier : AppCategories::linuxIdentifiers(category)) {
            // Linux names are folded to lower case before the duplicate check, so two entries that
            // differ only in case count as the same name.
            std::string lowered;
            for (char c : identifier)
                lowered += static_cast<char>(std::tolower(c));
            EXPECT_TRUE(linuxLowered.insert(lowered).second) << identifier;
            EXPECT_FALSE(identifier.empty());
            // The lookup takes the name as it is listed, not the folded one, and must lead back to
            // the category that lists it.
            EXPECT_EQ(AppCategories::fromBundleIdentifier(identifier), category) << identifier;
        }
    }
    // The sum of the counts in the first test: 11 + 6 + 1 + 8 + 6 + 12 + 3 + 0 = 47.
    EXPECT_EQ(bundleCount, 47u);
    EXPECT_TRUE(AppCategories::linuxIdentifiers(AppCategory::unknown).empty());
}

TEST(AppCategory, CommonLinuxApplications) {
    struct Case {
        const char* identifier;  // as the desktop reports it: Flatpak id, desktop id or WM_CLASS
        AppCategory expected;
    };
    // One application can appear under several names, so Firefox is tried as a plain name, a
    // desktop file and a reversed domain. A ".desktop" ending does not hinder the match, but
    // "org.telegram.desktop" ends that way by itself and must be found with and without a second
    // ending. The ending alone names no application.
    const Case cases[] = {
        {"org.gnome.Terminal", AppCategory::code},
        {"Gnome-terminal", AppCategory::code},
        {"org.kde.konsole.desktop", AppCategory::code},
        {"Alacritty", AppCategory::code},
        {"kitty", AppCategory::code},
        {"XTerm", AppCategory::code},
        {"Code", AppCategory::code},
        {"com.visualstudio.code", AppCategory::code},
        {"jetbrains-idea-ce", AppCategory::code},
        {"org.gnome.TextEditor", AppCategory::code},
        {"Emacs", AppCategory::code},
        {"firefox", AppCategory::search},
        {"firefox-esr.desktop", AppCategory::search},
        {"org.mozilla.firefox", AppCategory::search},
        {"Google-chrome", AppCategory::search},
        {"Chromium", AppCategory::search},
        {"org.mozilla.Thunderbird", AppCategory::email},
        {"thunderbird", AppCategory::email},
        {"Evolution", AppCategory::email},
        {"org.gnome.Geary", AppCategory::email},
        {"Slack", AppCategory::messaging},
        {"com.discordapp.Discord", AppCategory::messaging},
        {"TelegramDesktop", AppCategory::messaging},
        {"Signal", AppCategory::messaging},
        {"Element", AppCategory::messaging},
        {"obsidian", AppCategory::notes},
        {"libreoffice-writer", AppCategory::notes},
        {"dev.geopjr.Tuba", AppCategory::social},
        {"com.jeffser.Alpaca", AppCategory::ai},
        {"org.gnome.Nautilus", AppCategory::unknown},
        {"vlc", AppCategory::unknown},
        {".desktop", AppCategory::unknown},
        {"org.telegram.desktop", AppCategory::messaging},
        {"org.telegram.desktop.desktop", AppCategory::messaging},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(AppCategories::fromBundleIdentifier(c.identifier), c.expected);
    }
    // The first two names resolve to unknown, so the search has to go on to the third. Stopping at
    // the first name would give unknown here.
    const std::vector<std::string> names = {"org.gnome.Nautilus", "", "Gnome-terminal"};
    EXPECT_EQ(AppCategories::fromIdentifiers(names), AppCategory::code);
    // With no names at all the answer is unknown, the same as for names that match nothing.
    EXPECT_EQ(AppCategories::fromIdentifiers({}), AppCategory::unknown);
}

}  // namespace
}  // namespace dictova

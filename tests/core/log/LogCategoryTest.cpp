/*
 * Pins down the set of log categories: their order, their raw names, the lookup in both directions
 * and the logger that belongs to each. One table drives the main check; the other tests cover
 * near-miss names, duplicates, the diagnostics logger and threads. Loggers are compared by
 * address, because a category's accessor, the general lookup and different threads must all reach
 * the same object and not equal copies.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/log/DictovaLog.h"

namespace dictova {
namespace {

using DictovaLog::Category;

// The raw name is kept apart from the enumerator because the two can differ by more than case:
// `sound` is written "SoundEffect".
struct CategoryRow {
    Category category;
    std::string_view raw;
    const Logger& (*accessor)();
};

// The rows must stand in the order of DictovaLog::allCategories, since the test compares the two
// by index. A new category needs its row at the same position.
const CategoryRow kCategories[] = {
    {Category::app, "App", &DictovaLog::app},
    {Category::caches, "Caches", &DictovaLog::caches},
    {Category::transcription, "Transcription", &DictovaLog::transcription},
    {Category::models, "Models", &DictovaLog::models},
    {Category::recording, "Recording", &DictovaLog::recording},
    {Category::media, "Media", &DictovaLog::media},
    {Category::pasteboard, "Pasteboard", &DictovaLog::pasteboard},
    {Category::sound, "SoundEffect", &DictovaLog::sound},
    {Category::hotKey, "HotKey", &DictovaLog::hotKey},
    {Category::keyEvent, "KeyEvent", &DictovaLog::keyEvent},
    {Category::parakeet, "Parakeet", &DictovaLog::parakeet},
    {Category::qwen3, "Qwen3", &DictovaLog::qwen3},
    {Category::history, "History", &DictovaLog::history},
    {Category::settings, "Settings", &DictovaLog::settings},
    {Category::permissions, "Permissions", &DictovaLog::permissions},
    {Category::aiEnhance, "AIEnhance", &DictovaLog::aiEnhance},
    {Category::home, "Home", &DictovaLog::home},
    {Category::cloudTranscription, "CloudTranscription", &DictovaLog::cloudTranscription},
    {Category::systemASR, "SystemASR", &DictovaLog::systemASR},
};

TEST(LogCategory, EveryCaseHasItsRawValueAndLogger) {
    // ASSERT stops the test on a mismatch, because the loop uses the row number as an index into
    // allCategories.
    ASSERT_EQ(std::size(kCategories), DictovaLog::categoryCount);
    for (std::size_t i = 0; i < std::size(kCategories); ++i) {
        const CategoryRow& row = kCategories[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(DictovaLog::allCategories[i], row.category) << "declaration order";
        EXPECT_EQ(DictovaLog::rawValue(row.category), row.raw);
        EXPECT_EQ(DictovaLog::categoryFromRawValue(row.raw), row.category);
        // The generic overload, chosen by the type tag, must agree with the named lookup.
        EXPECT_EQ(fromRawValue(std::type_identity<Category>{}, row.raw), row.category);

        const Logger& logger = row.accessor();
        EXPECT_EQ(&logger, &DictovaLog::logger(row.category));
        EXPECT_EQ(logger.category(), row.raw);
        EXPECT_EQ(logger.subsystem(), "com.dictova.macos");
    }
}

TEST(LogCategory, ConstructionIsExactAndCaseSensitive) {
    // Near misses: wrong case, added spaces, the empty text and shortened names. "Sound" resembles
    // the enumerator but is not the raw name, and "Diagnostics" has a logger without being a
    // category.
    const std::string_view noCategory[] = {
        "Sound", "AiEnhance", "aiEnhance",   "Aienhance",   "app",       "APP", " App",
        "App ",  "",          "Diagnostics", "soundEffect", "SystemAsr", "Qwen"};
    for (std::string_view raw : noCategory) {
        EXPECT_EQ(DictovaLog::categoryFromRawValue(raw), std::nullopt) << "'" << raw << "'";
    }
    EXPECT_EQ(DictovaLog::categoryFromRawValue("SoundEffect"), Category::sound);
    EXPECT_EQ(DictovaLog::categoryFromRawValue("AIEnhance"), Category::aiEnhance);
}

TEST(LogCategory, RawValuesAreDistinctAndHashable) {
    // Sets drop duplicates, so a category listed twice, or two sharing a raw name, would leave
    // fewer entries than categoryCount.
    std::unordered_set<Category> cases(DictovaLog::allCategories.begin(),
                                       DictovaLog::allCategories.end());
    std::set<std::string_view> raws;
    for (Category category : DictovaLog::allCategories) {
        raws.insert(DictovaLog::rawValue(category));
    }
    EXPECT_EQ(cases.size(), DictovaLog::categoryCount);
    EXPECT_EQ(raws.size(), DictovaLog::categoryCount);
    EXPECT_TRUE(cases.contains(Category::sound));
}

TEST(LogCategory, DiagnosticsSharesTheSubsystem) {
    EXPECT_EQ(DictovaCoreConstants::bundleIdentifier, "com.dictova.macos");
    EXPECT_EQ(DictovaLog::diagnostics().subsystem(), DictovaCoreConstants::bundleIdentifier);
    EXPECT_EQ(DictovaLog::diagnostics().category(), "Diagnostics");
    EXPECT_EQ(&DictovaLog::diagnostics(), &DictovaLog::diagnostics());
}

TEST(LogCategory, LoggersAreCreatedOnceAcrossThreads) {
    constexpr int kThreads = 8;
    // Sized before the threads start, so the outer vector does not move while they run. Each
    // thread appends only to its own inner vector and needs no lock.
    std::vector<std::vector<const Logger*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value, as the loop goes on changing its own copy while the thread
        // runs.
        threads.emplace_back([&seen, t] {
            for (Category category : DictovaLog::allCategories) {
                seen[t].push_back(&DictovaLog::logger(category));
            }
            seen[t].push_back(&DictovaLog::diagnostics());
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Comparing the pointers with those of thread 0 finds a logger that was created twice during a
    // race for first use.
    for (int t = 1; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], seen[0]);
    }
}

}  // namespace
}  // namespace dictova

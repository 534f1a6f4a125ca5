/*
 * Checks that toTraditional turns Simplified characters into Traditional ones, leaves Traditional,
 * Latin, emoji and empty text as it is, and gives the same answer when four threads call it at
 * once.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/rules/ChineseConverter.h"

namespace dictova {
namespace {

TEST(ChineseConverter, SimplifiedBecomesTraditionalAndOtherTextStays) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"简体中文", "簡體中文"},
        {"我们说话，这个软件很好。", "我們說話，這個軟件很好。"},
        {"繁體中文", "繁體中文"},
        {"Hello, world! 123", "Hello, world! 123"},
        {"", ""},
        {"emoji 👍 和 简体", "emoji 👍 和 簡體"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ChineseConverter::toTraditional(c.in), c.out);
    }
}

TEST(ChineseConverter, WorksFromSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    // Sized before a thread starts, so no reallocation moves the strings, and each thread writes
    // its own element without a lock.
    std::vector<std::string> results(4);
    for (size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back(
            [&results, i] { results[i] = ChineseConverter::toTraditional("简体"); });
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, "簡體");
}

}  // namespace
}  // namespace dictova

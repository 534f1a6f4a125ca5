#include <gtest/gtest.h>

#include "core/net/Base64.h"
#include "core/net/QueryString.h"

namespace dictova {
namespace {

TEST(Base64, EncodesWithPaddingAndNoLineBreaks) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {std::string("\x00\xff\xfe", 3), "AP/+"},
        {std::string("\xfb\xef", 2), "++8="},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(Base64::encode(bytes), expected) << "for " << bytes.size() << " bytes";
    }
    // Long input stays on one line (MIME encoders break at 76 characters).
    const std::string encoded = Base64::encode(std::string(100, '\x7f'));
    EXPECT_EQ(encoded.size(), 136u);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
}

TEST(QueryString, KeepsOrderAndEncodesEverythingButUnreservedCharacters) {
    EXPECT_EQ(QueryString::build({{"model_id", "scribe_v2"}, {"vad_threshold", "0.6"}}),
              "model_id=scribe_v2&vad_threshold=0.6");
    // A value can neither add an item nor end the address.
    EXPECT_EQ(QueryString::build({{"model", "a&b=c #d/é~"}}), "model=a%26b%3Dc%20%23d%2F%C3%A9~");
    EXPECT_EQ(QueryString::build({}), "");
}

}  // namespace
}  // namespace dictova

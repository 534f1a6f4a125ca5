/*
 * Checks the stored JSON form of the removal and remapping rules. Rules are written and compared
 * as exact text, then read back and compared as values. Reading accepts a lower-case id and
 * unknown keys, but a missing or mistyped key throws a JsonError that tells where it was.
 */
#include <gtest/gtest.h>

#include "core/rules/WordRules.h"

namespace dictova {
namespace {

using json::Json;

// Upper case is the form that writing produces, so the expected texts can quote this id as it
// stands.
const Uuid kId = *Uuid::parse("0F8A4E2C-1B3D-4C5E-8F90-A1B2C3D4E5F6");

TEST(WordRulesJson, RemovalWritesKeysInFieldOrder) {
    WordRemoval rule{kId, false, "uh+"};
    EXPECT_EQ(json::dump(json::write(rule)),
              R"({"id":"0F8A4E2C-1B3D-4C5E-8F90-A1B2C3D4E5F6","isEnabled":false,"pattern":"uh+"})");
    EXPECT_EQ(json::read<WordRemoval>(json::write(rule)), rule);
}

TEST(WordRulesJson, RemappingWritesKeysInFieldOrderAndKeepsReplacementSpaces) {
    // The replacement ends in a backslash and an "n", two characters and not a line break. JSON
    // doubles the backslash, as the raw string below shows.
    WordRemapping rule{kId, true, "gonna", " going to \\n"};
    EXPECT_EQ(json::dump(json::write(rule)),
              R"({"id":"0F8A4E2C-1B3D-4C5E-8F90-A1B2C3D4E5F6","isEnabled":true,"match":"gonna",)"
              R"("replacement":" going to \\n"})");
    EXPECT_EQ(json::read<WordRemapping>(json::write(rule)), rule);
}

TEST(WordRulesJson, ReadsLowerCaseIdAndIgnoresUnknownKeys) {
    auto rule = json::read<WordRemoval>(json::parse(
        R"({"id":"0f8a4e2c-1b3d-4c5e-8f90-a1b2c3d4e5f6","isEnabled":true,"pattern":"um+","x":1})"));
    // Ids compare by value, so the case of the hex digits makes no difference.
    EXPECT_EQ(rule.id, kId);
    EXPECT_TRUE(rule.isEnabled);
    EXPECT_EQ(rule.pattern, "um+");
}

TEST(WordRulesJson, MissingOrMistypedKeysFailWithThePath) {
    struct Case {
        const char* document;
        const char* errorMentions;
    };
    const Case removalCases[] = {
        {R"({"isEnabled":true,"pattern":"uh"})", "rules[0].id"},
        {R"({"id":"0F8A4E2C-1B3D-4C5E-8F90-A1B2C3D4E5F6","pattern":"uh"})", "rules[0].isEnabled"},
        {R"({"id":"0F8A4E2C-1B3D-4C5E-8F90-A1B2C3D4E5F6","isEnabled":true})", "rules[0].pattern"},
        {R"({"id":"0F8A4E2C-1B3D-4C5E-8F90-A1B2C3D4E5F6","isEnabled":1,"pattern":"uh"})",
         "rules[0].isEnabled"},
        {R"({"id":"not-a-uuid","isEnabled":true,"pattern":"uh"})", "rules[0].id"},
        {R"({"id":"0F8A4E2C-1B3D-4C5E-8F90-A1B2C3D4E5F6","isEnabled":true,"pattern":null})",
         "rules[0].pattern"},
        {R"(["uh"])", "rules[0]"},
    };
    for (const auto& c : removalCases) {
        SCOPED_TRACE(c.document);
        // Each document becomes the single element of a list read under the name "rules", which is
        // why the expected paths start with "rules[0]". An element that is no object is reported
        // without a field name.
        const Json list = Json::array({json::parse(c.document)});
        try {
            json::read<std::vector<WordRemoval>>(list, "rules");
            ADD_FAILURE() << "read succeeded";
        } catch (const json::JsonError& error) {
            // Looks for the path alone, so the rest of the message may change freely.
            EXPECT_NE(std::string(error.what()).find(c.errorMentions), std::string::npos)
                << error.what();
        }
    }
    EXPECT_THROW(
        json::read<WordRemapping>(json::parse(
            R"({"id":"0F8A4E2C-1B3D-4C5E-8F90-A1B2C3D4E5F6","isEnabled":true,"match":"a"})")),
        json::JsonError);
}

}  // namespace
}  // namespace dictova

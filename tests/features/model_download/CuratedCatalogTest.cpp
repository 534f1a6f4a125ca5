/*
 * Checks how the curated model list is decoded from JSON, found in the resource folder and given
 * badges, and how the system language is classed as CJK. The decoding tests pass text straight to
 * decode, while the loading tests point the resource folder at a directory and go through
 * loadCuratedModels. That folder override and the default ICU locale belong to the whole process,
 * so a test that changes either can affect those that run after it.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <filesystem>
#include <string>

#include "core/files/Resources.h"
#include "core/records/ParakeetModel.h"
#include "core/records/Qwen3Model.h"
#include "features/model_download/SettingsHome.h"
#include "features/settings/model_download/CuratedCatalog.h"
#include "features/settings/model_download/SystemLanguage.h"

namespace dictova {
namespace {

using testing::SettingsHome;

// Left without its closing brace on purpose: a case adds "}" for a plain row, or more keys first.
const std::string row =
    R"({"displayName":"Small","internalName":"small","size":"244M","accuracyStars":3,)"
    R"("speedStars":4,"storageSize":"466 MB")";

TEST(CuratedCatalog, DecodesAllOrNothing) {
    struct Case {
        const char* what;
        std::string document;
        std::size_t rows;
    };
    // One fault empties the whole list: a good row followed by 42 gives 0 rows, not 1. Types are
    // not converted either, so the stars "3" as a string fail. Bad input and an empty array look
    // the same to the caller, as both give no rows.
    const Case cases[] = {
        {"one plain row", "[" + row + "}]", 1},
        {"empty array", "[]", 0},
        {"top-level object", "{\"models\": [" + row + "}]}", 0},
        {"stars as a string",
         R"([{"displayName":"a","internalName":"a","size":"s","accuracyStars":"3",)"
         R"("speedStars":4,"storageSize":"x"}])",
         0},
        {"storageSize missing",
         R"([{"displayName":"a","internalName":"a","size":"s","accuracyStars":3,"speedStars":4}])",
         0},
        {"required key null",
         R"([{"displayName":null,"internalName":"a","size":"s","accuracyStars":3,)"
         R"("speedStars":4,"storageSize":"x"}])",
         0},
        {"one bad row among good ones", "[" + row + "}, 42]", 0},
        {"languages not strings", "[" + row + R"(,"supportedLanguages":[1]}])", 0},
        {"not JSON", "[{", 0},
        {"empty text", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CuratedCatalog::decode(c.document).size(), c.rows);
    }
}

TEST(CuratedCatalog, OptionalKeysExtraKeysAndRepeatedNames) {
    // Three rows, two of them named "small". The first of these is kept, which shows in the
    // result: it has the repo and no subtitle, while the dropped one has a subtitle. A null
    // subtitle reads like a missing one, and the unknown key "extra" does no harm.
    const std::string document =
        "[" + row + R"(,"subtitle":null,"supportedLanguages":[],"healthStatus":"downloaded",)" +
        R"("extra":{"a":1},"repo":"owner/small"},)" + row +
        R"(,"subtitle":"second row of the same name"},)" +
        R"({"displayName":"Base","internalName":"base","size":"74M","accuracyStars":2,)"
        R"("speedStars":5,"storageSize":"142 MB","subtitle":"Fast"}])";
    const auto rows = CuratedCatalog::decode(document);
    ASSERT_EQ(rows.size(), 2u);
    CuratedModelInfo small{"Small",
                           "small",
                           "244M",
                           3,
                           4,
                           "466 MB",
                           std::nullopt,
                           std::vector<std::string>{},
                           "owner/small",
                           ModelHealthStatus::notDownloaded()};
    EXPECT_EQ(rows[0], small);  // empty list stays a list; the file's health is not read
    EXPECT_EQ(rows[1].internalName, "base");
    EXPECT_EQ(rows[1].subtitle, "Fast");
    // A missing list is unset, unlike the empty list of the first row.
    EXPECT_EQ(rows[1].supportedLanguages, std::nullopt);
    EXPECT_EQ(rows[1].repo, std::nullopt);
}

TEST(CuratedCatalog, BadgesByExactName) {
    struct Case {
        const char* name;
        std::optional<std::string> badge;
    };
    // The name has to match in full and in case: the int8 variant gets no badge, nor does the same
    // name written with capitals.
    const Case cases[] = {
        {"parakeet-tdt-0.6b-v2-coreml", "BEST FOR ENGLISH"},
        {"parakeet-tdt-0.6b-v3-coreml", "BEST FOR EUROPEAN LANGUAGES"},
        {"qwen3-asr-0.6b-coreml", "BEST FOR CHINESE & ASIAN LANGUAGES"},
        {"qwen3-asr-0.6b-int8-coreml", std::nullopt},
        {"Parakeet-TDT-0.6b-v2-coreml", std::nullopt},
        {"small", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CuratedModelInfo info;
        info.internalName = c.name;
        EXPECT_EQ(info.badge(), c.badge);
    }
}

TEST(CuratedCatalog, ReadsTheResourceFolderTopBeforeData) {
    SettingsHome home;
    const auto resources = home.root() / "resources";
    std::filesystem::create_directories(resources / "Data");
    Resources::setResourceFolderForTesting(resources);
    // The folder and its Data directory exist but hold no models.json, which gives an empty list
    // and no error.
    EXPECT_TRUE(CuratedCatalog::loadCuratedModels().empty());

    testing::writeFile(resources / "Data" / "models.json", "[" + row + "}]");
    ASSERT_EQ(CuratedCatalog::loadCuratedModels().size(), 1u);
    EXPECT_EQ(CuratedCatalog::loadCuratedModels()[0].internalName, "small");

    // With both files present only the top one is read. The lists are not merged, so the count
    // stays at 1. The change is seen at once, so the list is read anew on each call.
    testing::writeFile(resources / "models.json",
                       R"([{"displayName":"Top","internalName":"top","size":"1","accuracyStars":1,)"
                       R"("speedStars":1,"storageSize":"1"}])");
    ASSERT_EQ(CuratedCatalog::loadCuratedModels().size(), 1u);
    EXPECT_EQ(CuratedCatalog::loadCuratedModels()[0].internalName, "top");
}

TEST(CuratedCatalog, ShippedCatalogueHasTheBuiltInModels) {
    Resources::setResourceFolderForTesting(std::filesystem::path(DICTOVA_RESOURCES_DIR));
    const auto rows = CuratedCatalog::loadCuratedModels();
    // The override is undone before the first ASSERT, which would leave the test early and keep
    // the folder set for later tests.
    Resources::setResourceFolderForTesting(std::nullopt);
    ASSERT_FALSE(rows.empty());
    auto listed = [&](std::string_view name) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const CuratedModelInfo& r) { return r.internalName == name; });
    };
    // Ties the enum to the shipped file: a model added to allCases without a row of exactly the
    // same name fails here.
    for (auto model : ParakeetModels::allCases) {
        EXPECT_TRUE(listed(rawValue(model))) << rawValue(model);
    }
    for (auto model : Qwen3Models::allCases) {
        EXPECT_TRUE(listed(rawValue(model))) << rawValue(model);
    }
    EXPECT_TRUE(listed("Breeze-ASR-25"));
}

TEST(CuratedCatalog, CJKSystemLanguageByLocaleLanguageCode) {
    // A copy of the default, put back at the end because setDefault changes it for the whole
    // process.
    const icu::Locale saved = icu::Locale::getDefault();
    struct Case {
        const char* locale;
        bool cjk;
    };
    // The language code is compared as a whole, so "zhx" does not count as Chinese although it
    // begins with "zh". Script and region play no part.
    const Case cases[] = {{"zh_Hant_TW", true}, {"yue_HK", true}, {"ja_JP", true}, {"ko_KR", true},
                          {"en_US", false},     {"und", false},   {"zhx", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // ICU calls do nothing when they are handed a status that already holds a failure, so each
        // one starts from a fresh status.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(c.locale), status);
        ASSERT_TRUE(U_SUCCESS(status));
        EXPECT_EQ(SystemLanguage::isCJKSystemLanguage(), c.cjk);
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved, status);
}

}  // namespace
}  // namespace dictova

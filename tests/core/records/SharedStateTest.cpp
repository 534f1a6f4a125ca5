/*
 * Checks the JSON forms, defaults, equality and user-facing texts of several small state records.
 * Permission values and languages go through json::write and json::read in both directions, and
 * readError() turns a failed read into its message so that exact wording can be compared. The
 * model states are only built and compared in memory. Download errors are thrown and caught again
 * as std::exception, the form in which the message function receives them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/records/DownloadErrorMessage.h"
#include "core/records/HotkeyPermissionState.h"
#include "core/records/Language.h"
#include "core/records/ModelBootstrapState.h"
#include "core/records/ModelHealthStatus.h"
#include "core/records/PermissionStatus.h"

namespace dictova {
namespace {

using json::Json;
using json::JsonError;

// Returns the error message of a failed read, or a fixed text that matches no expected message, so
// an unexpected success shows up plainly in the comparison. The name passed to read becomes the
// start of the path in the message.
std::string readError(const std::string& document) {
    try {
        json::read<PermissionStatus>(json::parse(document), "accessibility");
    } catch (const JsonError& error) {
        return error.what();
    }
    return "(read succeeded)";
}

// A value is stored as an object with one member, named after the case and holding an empty
// object, not as a plain string.
TEST(SharedStatePermissionStatus, WritesOneMemberNamedAfterTheCase) {
    EXPECT_EQ(json::dump(json::write(PermissionStatus::granted)), R"({"granted":{}})");
    EXPECT_EQ(json::dump(json::write(PermissionStatus::notDetermined)), R"({"notDetermined":{}})");
    for (auto status : allPermissionStatuses) {
        EXPECT_EQ(json::read<PermissionStatus>(json::write(status)), status);
    }
    EXPECT_EQ(description(PermissionStatus::denied), "denied");
}

TEST(SharedStatePermissionStatus, ReadingRules) {
    // Only recognised case names are counted, so "other" is ignored whatever its value. The object
    // under the case name may have content, which is ignored as well.
    EXPECT_EQ(json::read<PermissionStatus>(json::parse(R"({"denied":{"x":1},"other":5})")),
              PermissionStatus::denied);
    // The same message covers no recognised name and more than one. "Granted" differs in case, is
    // therefore not recognised, and gives a count of zero.
    const std::string count = "accessibility: Invalid number of keys found, expected one.";
    EXPECT_EQ(readError(R"({})"), count);
    EXPECT_EQ(readError(R"({"granted":{},"denied":{}})"), count);
    EXPECT_EQ(readError(R"({"Granted":{}})"), count);
    EXPECT_EQ(readError(R"({"granted":true})"),
              "accessibility.granted: expected an object, got a boolean");
    EXPECT_EQ(readError(R"("granted")"), "accessibility: expected an object, got a string");
}

TEST(SharedStateHotkeyPermissionState, DefaultsAndJson) {
    const HotkeyPermissionState state;
    EXPECT_EQ(state.accessibility, PermissionStatus::notDetermined);
    EXPECT_EQ(state.inputMonitoring, PermissionStatus::notDetermined);
    EXPECT_EQ(state.lastUpdated, HotkeyPermissionState::distantPast);

    // The fraction .5 is exact in binary, so the date can be compared as text and after the round
    // trip without rounding trouble.
    const HotkeyPermissionState written{PermissionStatus::granted, PermissionStatus::denied,
                                        Date{712345678.5}};
    EXPECT_EQ(json::dump(json::write(written)),
              R"({"accessibility":{"granted":{}},"inputMonitoring":{"denied":{}},)"
              R"("lastUpdated":712345678.5})");
    EXPECT_EQ(json::read<HotkeyPermissionState>(json::write(written)), written);

    // All three keys are required on reading, although a newly constructed state has defaults for
    // them.
    for (const char* key : {"accessibility", "inputMonitoring", "lastUpdated"}) {
        Json document = json::write(written);
        document.erase(key);
        EXPECT_THROW(json::read<HotkeyPermissionState>(document), JsonError) << key;
    }
    Json textDate = json::write(written);
    textDate["lastUpdated"] = "now";
    EXPECT_THROW(json::read<HotkeyPermissionState>(textDate), JsonError);
}

TEST(SharedStateModelBootstrapState, DefaultIsReady) {
    EXPECT_TRUE(defaultModelBootstrapState.isModelReady);
    EXPECT_EQ(defaultModelBootstrapState.progress, 1.0);
    EXPECT_EQ(defaultModelBootstrapState, (ModelBootstrapState{true, 1.0, {}, {}, {}}));
    // The default has no text in the fourth member; setting it alone is enough to make the states
    // unequal.
    EXPECT_NE(defaultModelBootstrapState,
              (ModelBootstrapState{true, 1.0, {}, std::string("system-asr"), {}}));
}

TEST(SharedStateModelHealthStatus, EqualityComparesCaseAndPayload) {
    using S = ModelHealthStatus;
    EXPECT_EQ(S::downloading(0.5), S::downloading(0.5));
    EXPECT_NE(S::downloading(0.5), S::downloading(0.6));
    EXPECT_EQ(S::incomplete({"a", "b"}), S::incomplete({"a", "b"}));
    // The list is compared in order, so the same names in another sequence count as a different
    // status.
    EXPECT_NE(S::incomplete({"a", "b"}), S::incomplete({"b", "a"}));
    EXPECT_NE(S::failed("x"), S::failed("y"));
    EXPECT_EQ(S::downloaded(), S::downloaded());
    EXPECT_NE(S::downloaded(), S::notDownloaded());
    // Zero progress is still its own case: the case is compared as well as the payload.
    EXPECT_NE(S::downloading(0), S::notDownloaded());
    EXPECT_TRUE(S::failed("x").is<S::Failed>());
}

TEST(SharedStateLanguage, ReadingAndIdentity) {
    const auto rows = json::read<std::vector<Language>>(
        json::parse(R"([{"name":"Auto-detect"},{"code":null,"name":"Auto"},)"
                    R"({"code":"en","name":"English"},{"code":"en","name":"Anglais"}])"));
    ASSERT_EQ(rows.size(), 4u);
    // An absent code and a null code both read as empty, and id() then falls back to "auto".
    EXPECT_EQ(rows[0].code, std::nullopt);
    EXPECT_EQ(rows[0].id(), "auto");
    EXPECT_EQ(rows[1].id(), "auto");
    // The id comes from the code alone, so two rows may share it while equality and the hash still
    // tell them apart by name. Do not treat equal ids as equal records.
    EXPECT_EQ(rows[2].id(), rows[3].id());
    EXPECT_NE(rows[2], rows[3]);
    EXPECT_NE(std::hash<Language>{}(rows[2]), std::hash<Language>{}(rows[3]));
    // An empty code is left out on writing, not stored as null.
    EXPECT_EQ(json::dump(json::write(rows[0])), R"({"name":"Auto-detect"})");
    EXPECT_EQ(json::dump(json::write(rows[2])), R"({"code":"en","name":"English"})");

    // The name is required, and a code that is present must be a string or null.
    EXPECT_THROW(json::read<Language>(json::parse(R"({"code":"en"})")), JsonError);
    EXPECT_THROW(json::read<Language>(json::parse(R"({"code":5,"name":"x"})")), JsonError);
}

// Known URL codes and a full disk get fixed texts; other errors show their own what() text. ENOSPC
// is recognised in both the generic and the system category, and also inside a filesystem_error,
// which derives from system_error.
TEST(SharedStateDownloadErrorMessage, TextsByErrorKind) {
    struct Case {
        std::string expected;
        // An exception_ptr keeps the concrete type, so different exceptions fit in one list
        // without being sliced to a base class.
        std::exception_ptr error;
    };
    auto make = [](auto e) { return std::make_exception_ptr(e); };
    const std::vector<Case> cases{
        {"No internet connection. Check your network and try again.",
         make(URLError(URLError::notConnectedToInternet, "offline"))},
        {"Connection lost during download. Try again.",
         make(URLError(URLError::networkConnectionLost, "lost"))},
        {"Download timed out. Try again when your connection is stable.",
         make(URLError(URLError::timedOut, "slow"))},
        {"Download was cancelled.", make(URLError(URLError::cancelled, "cancelled"))},
        {"host not found", make(URLError(-1003, "host not found"))},
        {"url code 28", make(URLError(28, "url code 28"))},
        {"Not enough disk space. Free up storage and try again.",
         make(std::system_error(ENOSPC, std::generic_category(), "write"))},
        {"Not enough disk space. Free up storage and try again.",
         make(std::filesystem::filesystem_error("copy",
                                                std::error_code(ENOSPC, std::system_category())))},
        {"plain", make(std::runtime_error("plain"))},
    };
    for (const auto& c : cases) {
        try {
            std::rethrow_exception(c.error);
        } catch (const std::exception& error) {
            // The static type here is std::exception, so the function has to find the concrete
            // type at run time.
            EXPECT_EQ(downloadErrorMessage(error), c.expected);
        }
    }
    // The optional second argument receives the English text and its result is returned. The empty
    // error message shows that the text is chosen by the code.
    const auto german =
        downloadErrorMessage(URLError(URLError::cancelled, ""),
                             [](std::string_view english) { return "de:" + std::string(english); });
    EXPECT_EQ(german, "de:Download was cancelled.");
}

}  // namespace
}  // namespace dictova

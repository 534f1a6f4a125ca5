/*
 * Drives the system transcription client from its error texts and enum names up to fetching a pack
 * over HTTP and recognising a recording with it. The fixture tests fill an Environment with pack
 * roots and a data folder under a temporary folder, make a client from it, then check the client's
 * answers and what is left on disk. Reservations sit in shared documents that outlive a client, so
 * a restart is played by flushing and then forgetting them. The hub tests point downloads at a
 * loopback server through a process-wide environment variable, which must be set before a download
 * starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <type_traits>

#include "clients/system_transcription/SystemSpeechFixture.h"
#include "core/json/Json.h"
#include "core/log/LogCapture.h"
#include "engines/hub/HubRepository.h"
#include "support/LoopbackHttpServer.h"

namespace dictova {
namespace {

using testing::SystemSpeechTest;
using testing::throwsASRError;
using Code = SystemASRError::Code;
using Status = SystemASRAssetStatus;

TEST(SystemASRError, EachCaseReadsAsItsText) {
    const std::vector<std::pair<Code, std::string>> table = {
        {Code::unavailable, "System speech recognition requires macOS 26 or later."},
        {Code::noLocaleSelected, "No language selected for system transcription."},
        {Code::localeNotSupported, "The selected language is not supported on this device."},
        {Code::noCompatibleAudioFormat,
         "No compatible audio format found for the speech analyzer."},
        {Code::audioConversionFailed, "Failed to convert audio to the required format."},
        {Code::noActiveSession, "No active streaming session."},
        {Code::assetEvicted,
         "Language pack was removed by the system. Please re-download in Settings → System."},
    };
    for (const auto& [code, text] : table) {
        EXPECT_EQ(SystemASRError(code).what(), text);
        // Two separately built errors must be equal, so comparison goes by value and not by
        // object.
        EXPECT_EQ(SystemASRError(code), SystemASRError(code));
    }
    // The counterpart to the loop: an equality that always said yes would pass every row above and
    // fail here.
    EXPECT_FALSE(SystemASRError(Code::unavailable) == SystemASRError(Code::assetEvicted));
}

TEST(SystemASREngineType, RawValuesMatchExactly) {
    // Matching is case-sensitive: "Unavailable" gives a value, while "unavailable" and the empty
    // string give nullopt rather than falling back to the unavailable type.
    const std::vector<std::pair<std::string, std::optional<SystemASREngineType>>> table = {
        {"SpeechTranscriber", SystemASREngineType::speechTranscriber},
        {"DictationTranscriber", SystemASREngineType::dictationTranscriber},
        {"Unavailable", SystemASREngineType::unavailable},
        {"unavailable", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [raw, type] : table) {
        // The type_identity argument is a tag that tells the overload which enum to parse into;
        // the string alone could not select it.
        EXPECT_EQ(fromRawValue(std::type_identity<SystemASREngineType>{}, raw), type) << raw;
        // Only rows that parsed have a value to turn back into text, so the nullopt rows skip the
        // round trip.
        if (type) {
            EXPECT_EQ(rawValue(*type), raw);
        }
    }
}

TEST(Locale, Bcp47IdentifierJoinsWithHyphensInCanonicalCase) {
    // Language goes to lower case, script to title case and region to upper case, whichever
    // separator came in: zh_hant_tw becomes zh-Hant-TW. A numeric region such as 419 has no case
    // to change.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"en_US", "en-US"}, {"en-us", "en-US"},           {"EN-US", "en-US"},
        {"en", "en"},       {"zh_hant_tw", "zh-Hant-TW"}, {"es-419", "es-419"},
    };
    for (const auto& [identifier, bcp47] : table)
        EXPECT_EQ(Locale(identifier).bcp47Identifier(), bcp47) << identifier;
}

// Without a recogniser every query answers empty and every operation that can fail fails at
// once with the same error, so callers need not ask isAvailable first.
TEST_F(SystemSpeechTest, WithoutAPackThatLoadsTheClientIsTheUnavailableOne) {
    // The broken pack gets a data folder of its own. Under userPacks() it would also be seen by
    // the "no pack installed" client, and the two cases would no longer differ.
    const auto brokenData = folder_ / "broken";
    testing::makeFakePack(brokenData / "speech-packs" / "fr-FR");
    auto broken = environment({systemRoot()});
    // Replaces the fixture's callback, which creates its folder on demand; this one need not,
    // because makeFakePack has already made the directories.
    broken.dataFolder = [brokenData] { return brokenData; };
    const std::vector<std::pair<std::string, SystemTranscriptionClient>> clients = {
        {"stub", SystemTranscriptionClient::unavailable()},
        {"no pack installed",
         SystemTranscriptionClientLive::liveValue(environment({systemRoot()}))},
        {"no pack loads", SystemTranscriptionClientLive::liveValue(broken)},
    };
    for (const auto& [name, client] : clients) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(client.isAvailable());
        EXPECT_EQ(client.engineType(), SystemASREngineType::unavailable);
        EXPECT_TRUE(client.supportedLocales().empty());
        EXPECT_TRUE(client.installedLocales().empty());
        EXPECT_TRUE(client.reservedLocales().empty());
        EXPECT_EQ(client.maximumReservedLocales(), 0);
        EXPECT_FALSE(client.bestAudioFormat(Locale("en-US")));
        const Locale en("en-US");
        // Unlike the queries above, assetStatus throws here instead of returning an empty list.
        EXPECT_TRUE(throwsASRError([&] { client.assetStatus({en}); }, Code::unavailable));
        EXPECT_TRUE(throwsASRError([&] { client.downloadAsset(en); }, Code::unavailable));
        EXPECT_TRUE(throwsASRError([&] { client.releaseAsset(en); }, Code::unavailable));
        EXPECT_TRUE(
            throwsASRError([&] { client.transcribeFile("/tmp/x.wav", en); }, Code::unavailable));
        EXPECT_TRUE(throwsASRError([&] { client.startStreaming(en, {}); }, Code::unavailable));
        // No session was started either, yet the error is unavailable and not noActiveSession: the
        // missing recogniser is reported first. The same holds for stopStreaming.
        EXPECT_TRUE(throwsASRError([&] { client.feedBuffer(AudioBuffer{}); }, Code::unavailable));
        EXPECT_TRUE(throwsASRError([&] { client.stopStreaming(); }, Code::unavailable));
    }
}

// PocketSphinx ends the process on a malformed model; a pack from the data folder is tried in
// a child process first and refused with an error.
TEST_F(SystemSpeechTest, ThePackThatLoadsMakesTheClientAvailable) {
    // One client now sees two packs: the real English one from the system root and a fake French
    // one in the data folder.
    testing::makeFakePack(userPacks() / "fr-FR");
    const auto client = SystemTranscriptionClientLive::liveValue(englishEnvironment());
    EXPECT_TRUE(client.isAvailable());
    // File transcription and streaming both have to load the pack, so each must refuse the fake
    // one by itself.
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] { client.transcribeFile(testing::speechDir / "1.wav", Locale("fr-FR")); },
             [&] { client.startStreaming(Locale("fr-FR"), {}); }}) {
        try {
            attempt();
            // ADD_FAILURE records the failure and carries on without throwing, so the remaining
            // checks still run. An exception other than EngineError would leave the loop and fail
            // the test.
            ADD_FAILURE() << "no error";
        } catch (const EngineError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "The language pack for fr-FR cannot be loaded. Please download it again.");
        }
    }
    // Runs after the two refusals on purpose: the process and the client must still be usable once
    // a bad pack has been turned down.
    EXPECT_EQ(client.transcribeFile(testing::speechDir / "1.wav", Locale("en-US")),
              testing::phrase);
    EXPECT_EQ(client.engineType(), SystemASREngineType::speechTranscriber);
    // A pack counts as installed by its files, not by loading, so fr-FR is listed even though it
    // was refused just above.
    EXPECT_EQ(client.installedLocales(), (std::vector<Locale>{Locale("en-US"), Locale("fr-FR")}));
    // There is no German pack here; the format is given all the same, so callers cannot use it to
    // learn whether a locale is installed.
    EXPECT_EQ(client.bestAudioFormat(Locale("de-DE")),
              (AudioFormat{16000, 1, AudioSampleType::int16, true}));
}

TEST_F(SystemSpeechTest, AssetStatusGoesByBcp47IdentifierInTheOrderAsked) {
    testing::makeFakePack(systemRoot() / "en-us");
    testing::makeFakePack(userPacks() / "fr-FR");              // installed, in no list
    // This folder holds every file of a complete pack, so only its name can keep it out of the
    // lists. That is why it-IT comes out as unsupported below.
    testing::makeFakePack(userPacks() / ".download-it-IT-1");  // a download under way
    auto env = environment({systemRoot()});
    env.packSources = {{Locale("en-US"), "", {}, "pocketsphinx-en-us"},
                       {Locale("de_DE"), "owner/german", {}, ""}};
    // Built directly rather than through liveValue, which gives the unavailable client when no
    // pack loads, as is the case with these fakes.
    auto live = std::make_shared<SystemTranscriptionClientLive>(env);
    const auto client = live->client();

    EXPECT_EQ(client.installedLocales(), (std::vector<Locale>{Locale("en-US"), Locale("fr-FR")}));
    // Locales with a source come first in source order, then installed packs that no source names:
    // en-US, de-DE, then fr-FR.
    EXPECT_EQ(client.supportedLocales(),
              (std::vector<Locale>{Locale("en-US"), Locale("de-DE"), Locale("fr-FR")}));
    // Both spellings and a repeat are asked for. Six locales in must give six answers out, with
    // duplicates neither merged nor reordered.
    const std::vector<Locale> asked = {Locale("en_US"), Locale("de-DE"), Locale("fr_FR"),
                                       Locale("it-IT"), Locale("en-US"), Locale("en_US")};
    const std::vector<SystemASRLocaleStatus> expected = {
        {Locale("en_US"), Status::installed}, {Locale("de-DE"), Status::supported},
        {Locale("fr_FR"), Status::installed}, {Locale("it-IT"), Status::unsupported},
        {Locale("en-US"), Status::installed}, {Locale("en_US"), Status::installed},
    };
    EXPECT_EQ(client.assetStatus(asked), expected);
    EXPECT_TRUE(client.assetStatus({}).empty());
}

TEST_F(SystemSpeechTest, ReservationsPersistAcrossARestartAndStopAtTheMaximum) {
    // With all three packs already on disk, downloadAsset has nothing to fetch and only reserves,
    // so no sources or downloader are set.
    for (const auto* name : {"de-DE", "fr-FR", "it-IT"})
        testing::makeFakePack(userPacks() / name);
    auto env = environment({});
    env.maximumReservedLocales = 2;
    const auto start = [&] {
        return std::make_shared<SystemTranscriptionClientLive>(env)->client();
    };
    const auto restart = [&] {
        // The order matters: the flush puts pending reservations on disk, then the reset drops the
        // copies in memory. The new client therefore has to read the file, and a reset without the
        // flush could lose the latest change.
        flushSharedWrites();
        resetSharedValuesForTesting();
        return start();
    };
    // Compares the raw identifier strings, so the checks also pin the stored spelling, whatever
    // Locale's own equality accepts.
    const auto ids = [](const std::vector<Locale>& locales) {
        std::vector<std::string> out;
        for (const auto& l : locales)
            out.push_back(l.identifier);
        return out;
    };

    auto client = start();
    EXPECT_EQ(client.maximumReservedLocales(), 2);
    EXPECT_TRUE(client.reservedLocales().empty());
    // Reserved as de_DE but stored as de-DE, which is why the later call with a hyphen adds no
    // second entry.
    client.downloadAsset(Locale("de_DE"));
    client.downloadAsset(Locale("fr-FR"));
    client.downloadAsset(Locale("de-DE"));  // once only
    // Going past the limit does not throw; the locale is just left out, and the two earlier
    // reservations stay in the order they were made.
    client.downloadAsset(Locale("it-IT"));  // installed, but past the maximum
    EXPECT_EQ(ids(client.reservedLocales()), (std::vector<std::string>{"de-DE", "fr-FR"}));

    client = restart();
    EXPECT_EQ(ids(client.reservedLocales()), (std::vector<std::string>{"de-DE", "fr-FR"}));
    // Releasing by the other spelling frees the de-DE entry. That takes the count from 2 to 1, so
    // it-IT now fits and lands after fr-FR.
    client.releaseAsset(Locale("de_DE"));
    client.releaseAsset(Locale("es-ES"));  // never reserved: nothing happens
    client.downloadAsset(Locale("it-IT"));
    EXPECT_EQ(ids(client.reservedLocales()), (std::vector<std::string>{"fr-FR", "it-IT"}));

    client = restart();
    // The second restart shows that a release is saved too, not only an added reservation.
    EXPECT_EQ(ids(client.reservedLocales()), (std::vector<std::string>{"fr-FR", "it-IT"}));
    // The installed packs themselves stay whatever the reservations say.
    EXPECT_EQ(client.installedLocales().size(), 3u);
}

// A loopback server stands in for the model hub: it serves the Debian US English model as the
// repository of a German pack.
class SystemSpeechHubTest : public SystemSpeechTest {
  protected:
    SystemSpeechHubTest() {
        // The value is copied into a string at once, because the pointer from getenv may not
        // survive the setenv below. An unset variable stays nullopt, distinct from one set to
        // empty text.
        if (const char* value = std::getenv(variable))
            previous_ = value;
        ::setenv(variable, server_.baseURL().c_str(), 1);
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(testing::debianEnglish)) {
            if (!entry.is_regular_file())
                continue;
            // The relative path does double duty: it ends the URL the server answers and is the
            // file name listed in the pack source, so the two cannot drift apart.
            const auto path = entry.path().lexically_relative(testing::debianEnglish).string();
            files_.push_back(path);
            server_.route("GET", "/cmusphinx/test-de/resolve/main/" + path,
                          {.body = testing::readFile(entry.path())});
        }
        // Directory iteration has no fixed order; sorting gives the same list on every run.
        std::sort(files_.begin(), files_.end());
    }
    // A destructor body runs before the members and the base are destroyed, so the variable is
    // restored while the server still exists, and the base then forgets the shared values.
    ~SystemSpeechHubTest() override {
        if (previous_)
            ::setenv(variable, previous_->c_str(), 1);
        else
            ::unsetenv(variable);
    }

    SystemTranscriptionClientLive::Environment hubEnvironment() const {
        auto env = environment({});
        env.packSources = {{Locale("de-DE"), "cmusphinx/test-de", files_, ""}};
        // Captures nothing: the repository and files come from the source the client passes in,
        // and the folder is chosen by the client, which moves it into place later.
        env.download = [](const SpeechPackSource& source, const std::filesystem::path& folder) {
            HubRepository::downloadFiles(source.repository, source.files, folder);
        };
        return env;
    }

    static constexpr const char* variable = "DICTOVA_MODEL_HUB_BASE_URL";
    std::optional<std::string> previous_;
    testing::LoopbackHttpServer server_;
    std::vector<std::string> files_;
};

TEST_F(SystemSpeechHubTest, DownloadAssetInstallsAPackThatThenRecognises) {
    // The temporary shared_ptr ends with this statement, so the client itself has to keep the live
    // object alive.
    const auto client = std::make_shared<SystemTranscriptionClientLive>(hubEnvironment())->client();
    LogCapture log(LogCapture::Output::silenced);

    EXPECT_EQ(client.assetStatus({Locale("de_DE")}).front().second, Status::supported);
    client.downloadAsset(Locale("de_DE"));
    EXPECT_EQ(client.installedLocales(), std::vector<Locale>{Locale("de-DE")});
    EXPECT_EQ(client.assetStatus({Locale("de_DE")}).front().second, Status::installed);
    // One request for each file and no more; a retry or an extra lookup would break the count.
    EXPECT_EQ(server_.requests().size(), files_.size());
    EXPECT_TRUE(SphinxLanguagePack::inFolder(userPacks() / "de-DE"));
    // Only the pack is left in the packs folder: the download folder moved into place.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(userPacks()),
                            std::filesystem::directory_iterator()),
              1);
    // Log lines keep the spelling the caller used, de_DE, although the pack folder is named de-DE.
    EXPECT_EQ(
        log.lines("SystemASR"),
        (std::vector<std::string>{"Reserving locale: de_DE", "Downloading asset for locale: de_DE",
                                  "Asset installed for locale: de_DE"}));

    // Cleared so that the next log check can only be met by the second call.
    log.clear();
    client.downloadAsset(Locale("de-DE"));
    // The count has not moved, so an installed pack is not fetched again.
    EXPECT_EQ(server_.requests().size(), files_.size());
    EXPECT_TRUE(log.contains("Asset already installed for locale: de-DE"));

    // The pack is the English model under a German name, so the English recording yields its usual
    // phrase, which proves the downloaded files are used.
    EXPECT_EQ(client.transcribeFile(testing::speechDir / "1.wav", Locale("de-DE")),
              testing::phrase);
}

TEST_F(SystemSpeechHubTest, AFileTheHubDoesNotHaveFailsTheDownload) {
    // The constructor already routed this path to the real file; the test relies on the later
    // route taking its place.
    server_.route("GET", "/cmusphinx/test-de/resolve/main/en-us.lm.bin", {.status = 404});
    const auto client = std::make_shared<SystemTranscriptionClientLive>(hubEnvironment())->client();
    try {
        client.downloadAsset(Locale("de-DE"));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Failed to download en-us.lm.bin (HTTP 404)");
    }
    EXPECT_TRUE(client.installedLocales().empty());
    // is_empty throws for a missing folder, so this requires that the packs folder was made and
    // that the partial download was removed from it.
    EXPECT_TRUE(std::filesystem::is_empty(userPacks()));
}

TEST_F(SystemSpeechTest, AFailedDownloadLeavesNoPackAndKeepsTheReservation) {
    struct Case {
        std::string name;
        std::vector<SpeechPackSource> sources;
        SpeechPackDownload download;
        std::string error;
    };
    const SpeechPackSource german{Locale("de-DE"), "owner/german", {}, ""};
    const std::vector<Case> cases = {
        {"the download fails",
         {german},
         [](const SpeechPackSource&, const std::filesystem::path& folder) {
             // Leaves a file behind before throwing, so the clean-up has something to remove.
             testing::writeFile(folder / "de.dict", "half");
             throw std::runtime_error("connection reset");
         },
         "connection reset"},
        {"the download is incomplete",
         {german},
         [](const SpeechPackSource&, const std::filesystem::path& folder) {
             // Returns normally, so only the client's own check of the folder can notice that the
             // acoustic and language models are missing.
             testing::writeFile(folder / "de.dict", "only a dictionary");
         },
         "The language pack downloaded for de-DE is incomplete: it needs an acoustic model, a "
         "language model and a dictionary."},
        {"the download does not load",
         {german},
         [](const SpeechPackSource&, const std::filesystem::path& folder) {
             // Passes the completeness check, as every expected file is there, and so reaches the
             // load check, which must refuse it.
             testing::makeFakePack(folder);
         },
         "The language pack downloaded for de-DE cannot be loaded."},
        {"no download source",
         {{Locale("de-DE"), "", {}, "some-package"}},
         nullptr,
         "No language pack can be downloaded for de-DE."},
        {"no pack at all", {}, nullptr, "No language pack can be downloaded for de-DE."},
        {"no downloader", {german}, nullptr, "Language packs cannot be downloaded here."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto env = environment({});
        env.packSources = c.sources;
        // The two cases without a usable source also have a null downloader, yet expect the source
        // error: the source is checked before the downloader.
        env.download = c.download;
        const auto client = std::make_shared<SystemTranscriptionClientLive>(env)->client();
        try {
            client.downloadAsset(Locale("de-DE"));
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
        EXPECT_TRUE(client.installedLocales().empty());
        // The reservation is made before the download is tried and is not rolled back when that
        // fails.
        EXPECT_EQ(client.reservedLocales(), std::vector<Locale>{Locale("de-DE")});
        std::error_code ec;
        // Cases that fail before downloading may never create the packs folder, so a missing
        // folder counts as well as an empty one.
        EXPECT_TRUE(!std::filesystem::exists(userPacks()) ||
                    std::filesystem::is_empty(userPacks()));
        // All cases share one data folder, so without this the next case would start with de-DE
        // already reserved and prove nothing about its own reservation.
        client.releaseAsset(Locale("de-DE"));
    }
}

TEST(SpeechPackSource, ListsReadStrictlyAndStayInsideThePackFolder) {
    const auto packs = parseSpeechPackList(
        R"({"packs": [{"locale": "en-US", "systemPackage": "pocketsphinx-en-us"},
                      {"locale": "de_DE", "repository": "o/r", "files": ["a/b.dict"]}]})");
    // ASSERT rather than EXPECT, because the lines below index into the list and must not run if
    // it is short.
    ASSERT_EQ(packs.size(), 2u);
    EXPECT_EQ(packs[0], (SpeechPackSource{Locale("en-US"), "", {}, "pocketsphinx-en-us"}));
    EXPECT_EQ(packs[1], (SpeechPackSource{Locale("de_DE"), "o/r", {"a/b.dict"}, ""}));
    // With no repository named there is nowhere to fetch from; the system package alone does not
    // make a source downloadable.
    EXPECT_FALSE(packs[0].downloadable());

    // The locale names a folder and the files are paths within it, so parent steps, absolute paths
    // and empty path parts are refused in the parser. The last three are a missing locale, packs
    // that is not an array, and a root that is not an object.
    for (const auto* bad : {
             R"({"packs": [{"locale": "../x"}]})",
             R"({"packs": [{"locale": "de", "files": ["../de.dict"]}]})",
             R"({"packs": [{"locale": "de", "files": ["/etc/passwd"]}]})",
             R"({"packs": [{"locale": "de", "files": ["a//b"]}]})",
             R"({"packs": [{"repository": "o/r"}]})",
             R"({"packs": {}})",
             R"([])",
         }) {
        EXPECT_THROW(parseSpeechPackList(bad), json::JsonError) << bad;
    }
    // The shipped list lists only what Debian installs.
    EXPECT_EQ(bundledSpeechPacks(),
              (std::vector<SpeechPackSource>{{Locale("en-US"), "", {}, "pocketsphinx-en-us"}}));
}

}  // namespace
}  // namespace dictova

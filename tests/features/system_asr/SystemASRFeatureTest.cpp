/*
 * Drives the settings screen for the system recogniser's languages through a TestStore, where each
 * step states the state change it expects. A fake client answers from fixed lists and notes
 * downloads and releases. Loading runs from Task to RefreshLocales to LocalesLoaded or
 * LocalesLoadFailed. A successful download or release leads into another refresh, while a failure
 * stores its message and stops there. The chosen language is kept in the shared settings, so the
 * tests set and read it beside the store.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <stdexcept>

#include "arch/TestStore.h"
#include "clients/system_transcription/SystemTranscriptionClient.h"
#include "core/log/LogCapture.h"
#include "features/model_download/SettingsHome.h"
#include "features/settings/system_asr/LocaleNames.h"
#include "features/settings/system_asr/SystemASRFeature.h"

namespace dictova {
namespace {

using testing::SettingsHome;
using Feature = SystemASRFeature;
using State = Feature::State;
using Status = SystemASRAssetStatus;

// Builds the expected row with the same naming function the feature's header offers, so
// comparisons don't depend on ICU's wording. The loading test checks two names against literal
// text as well.
SystemLocaleInfo row(const char* identifier, Status status = Status::supported) {
    return SystemLocaleInfo{Locale(identifier), LocaleNames::ownDisplayName(identifier), status};
}

class SystemASRTest : public ::testing::Test {
  protected:
    SystemASRTest() {
        // ICU's default locale is one value for the whole process. It is pinned so that names and
        // sorting don't vary with the machine, and the destructor puts the old one back for later
        // tests.
        saved_ = icu::Locale::getDefault();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    ~SystemASRTest() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved_, status);
    }

    // The client is captured by value, but callbacks from recogniser() still write to this
    // fixture's calls, so a store must not outlive the fixture. The tests keep theirs in local
    // variables.
    std::unique_ptr<TestStore<Feature>> makeStore(SystemTranscriptionClient client,
                                                  State initial = State{}) {
        auto store = std::make_unique<TestStore<Feature>>(
            std::move(initial), [client](Dependencies& dependencies) { dependencies.set(client); });
        store->timeout = std::chrono::seconds(3);
        return store;
    }

    // A recogniser offering `statuses`, with `reserved` of `maximum` slots taken.
    SystemTranscriptionClient recogniser(std::vector<SystemASRLocaleStatus> statuses,
                                         int reserved = 0, int maximum = 3) {
        SystemTranscriptionClient client;
        client.isAvailable = [] { return true; };
        client.engineType = [] { return SystemASREngineType::speechTranscriber; };
        // The offered locales are taken from the status list, so the two answers agree. The
        // assetStatus fake returns the full list without looking at which locales it was asked
        // about.
        std::vector<Locale> locales;
        for (const auto& [locale, status] : statuses) {
            locales.push_back(locale);
        }
        client.supportedLocales = [locales] { return locales; };
        client.assetStatus = [statuses](const std::vector<Locale>&) { return statuses; };
        client.reservedLocales = [reserved] {
            // The tests look at how many slots are taken and not by whom, so the list is filled
            // with one placeholder locale.
            return std::vector<Locale>(static_cast<std::size_t>(reserved), Locale("xx"));
        };
        client.maximumReservedLocales = [maximum] { return maximum; };
        client.downloadAsset = [this](const Locale& locale) {
            // Notes the locale's identifier with its underscore, as in "download de_DE", whereas
            // the actions name the same language as "de-DE".
            calls.push_back("download " + locale.identifier);
        };
        client.releaseAsset = [this](const Locale& locale) {
            calls.push_back("release " + locale.identifier);
        };
        return client;
    }

    // Reads the shared settings through the fixture's own State. A choice made by the store's
    // state shows up here because both refer to one shared value.
    std::optional<std::string> chosen() const {
        return state_.dictovaSettings.get().systemTranscriptionLocale;
    }
    void choose(std::optional<std::string> id) {
        state_.dictovaSettings.withLock(
            [&](DictovaSettings& s) { s.systemTranscriptionLocale = std::move(id); });
    }

    // Declared before state_, so the private home is in place before the shared settings are first
    // declared.
    SettingsHome home;
    std::vector<std::string> calls;

  private:
    icu::Locale saved_;
    State state_;
};

TEST_F(SystemASRTest, LoadsTheLanguagesSortedByTheirOwnNames) {
    auto store = makeStore(recogniser({{Locale("fr_FR"), Status::supported},
                                       {Locale("de_DE"), Status::installed},
                                       {Locale("xx_YY"), Status::unsupported},
                                       {Locale("en_US"), Status::supported}},
                                      1, 5));
    // Task already marks the screen as loading, which is why the RefreshLocales that follows is
    // received with no state change. A refresh sent by itself sets isLoading, as later tests show.
    store->send(Feature::Task{}, [](State& state) {
        state.isLoading = true;
        state.engineType = SystemASREngineType::speechTranscriber;
    });
    store->receive(Feature::RefreshLocales{});
    store->receive<Feature::LocalesLoaded>([](State& state) {
        state.isLoading = false;
        state.reservedCount = 1;
        state.maxReserved = 5;
        // Deutsch, English, français; a language ICU has no name for shows its identifier.
        state.locales = {row("de_DE", Status::installed), row("en_US"), row("fr_FR"),
                         row("xx_YY", Status::unsupported)};
    });
    EXPECT_EQ(store->state().locales[0].displayName, "Deutsch (Deutschland)");
    EXPECT_EQ(store->state().locales[3].displayName, "xx_YY");
    // The row's id joins language and region with a hyphen, de_DE becoming de-DE. Download, delete
    // and select actions use this form.
    EXPECT_EQ(store->state().locales[0].id(), "de-DE");
}

TEST_F(SystemASRTest, EqualNamesUnderCaseKeepTheirOrder) {
    // A plain byte sort would give d, f, g, c, e, b, with capitals ahead of small letters and é
    // last. The expected order treats the three spellings of alpha as equal and leaves them as d,
    // e, f, then puts Emile before émile and Zulu at the end.
    std::vector<SystemLocaleInfo> rows = {
        {Locale("b"), "émile", Status::supported}, {Locale("c"), "Zulu", Status::supported},
        {Locale("d"), "ALPHA", Status::supported}, {Locale("e"), "alpha", Status::supported},
        {Locale("f"), "Alpha", Status::supported}, {Locale("g"), "Emile", Status::supported},
    };
    LocaleNames::sortByDisplayName(rows);
    std::vector<std::string> order;
    for (const auto& r : rows) {
        order.push_back(r.locale.identifier);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"d", "e", "f", "g", "b", "c"}));
}

TEST_F(SystemASRTest, UnavailableEngineLoadsNothing) {
    auto store = makeStore(SystemTranscriptionClient::unavailable());
    // No state change is given and no action is received afterwards: with the engine unavailable,
    // Task must not even mark the screen as loading.
    store->send(Feature::Task{});
}

TEST_F(SystemASRTest, FailedLoadStopsLoadingAndShowsTheError) {
    auto client = recogniser({});
    // Replaces just the status query, so the failure comes in the middle of a load whose other
    // answers work. The exception's text must reach the screen unchanged.
    client.assetStatus = [](const std::vector<Locale>&) -> std::vector<SystemASRLocaleStatus> {
        throw std::runtime_error("The language list could not be read.");
    };
    auto store = makeStore(client);
    store->send(Feature::RefreshLocales{}, [](State& state) { state.isLoading = true; });
    store->receive(Feature::LocalesLoadFailed{"The language list could not be read."},
                   [](State& state) {
                       state.isLoading = false;
                       state.downloadError = "The language list could not be read.";
                   });
}

TEST_F(SystemASRTest, EmptyListReportsTheCounts) {
    auto store = makeStore(recogniser({}, 0, 2));
    store->send(Feature::RefreshLocales{}, [](State& state) { state.isLoading = true; });
    store->receive<Feature::LocalesLoaded>([](State& state) {
        state.isLoading = false;
        state.maxReserved = 2;
        // Task was not sent here, so the engine type has to arrive with the loaded result. The
        // locales stay empty and the reserved count stays 0, so neither is listed as a change.
        state.engineType = SystemASREngineType::speechTranscriber;
    });
}

TEST_F(SystemASRTest, SlotCheck) {
    struct Case {
        const char* what;
        int reserved;
        int maximum;
        Status status;
        bool starts;
    };
    // A pack that isn't installed needs a free slot: 1 of 2 taken starts, while 2 of 2 and 0 of 0
    // are refused. An installed pack starts whatever the counts say.
    const Case cases[] = {
        {"no slots at all", 0, 0, Status::supported, false},
        {"every slot taken", 2, 2, Status::supported, false},
        {"every slot taken, pack installed", 2, 2, Status::installed, true},
        {"a slot free", 1, 2, Status::supported, true},
        {"no slots, pack installed", 0, 0, Status::installed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        State initial;
        initial.locales = {row("de_DE", c.status)};
        initial.reservedCount = c.reserved;
        initial.maxReserved = c.maximum;
        // An error left from before shows both outcomes: a refusal replaces it with the slot
        // message, and an accepted download clears it.
        initial.downloadError = "earlier";
        // This recogniser offers no languages and has 0 of 3 slots taken, so the refresh after a
        // download empties the list and resets the counts to those values.
        auto store = makeStore(recogniser({}), initial);
        if (!c.starts) {
            store->send(Feature::DownloadLocale{"de-DE"},
                        [](State& state) { state.downloadError = Feature::slotLimitMessage; });
            // Ends the store before the loop moves on, so that calls is checked once no download
            // can still be on its way.
            store->finish();
            EXPECT_TRUE(calls.empty());
            continue;
        }
        store->send(Feature::DownloadLocale{"de-DE"}, [](State& state) {
            state.downloadingLocaleID = "de-DE";
            state.downloadError.reset();
        });
        store->receive(Feature::DownloadCompleted{"de-DE", Outcome<Done>::success(Done{})},
                       [](State& state) { state.downloadingLocaleID.reset(); });
        store->receive(Feature::RefreshLocales{}, [](State& state) { state.isLoading = true; });
        store->receive<Feature::LocalesLoaded>([&](State& state) {
            state.isLoading = false;
            state.locales.clear();
            state.reservedCount = 0;
            state.maxReserved = 3;
            state.engineType = SystemASREngineType::speechTranscriber;
        });
        EXPECT_EQ(calls, std::vector<std::string>{"download de_DE"});
    }
}

TEST_F(SystemASRTest, DownloadChoosesTheLanguageOnlyWhenNoneIsChosen) {
    LogCapture log(LogCapture::Output::silenced);
    for (const std::optional<std::string>& before :
         {std::optional<std::string>{}, std::optional<std::string>{""},
          std::optional<std::string>{"fr-FR"}}) {
        SCOPED_TRACE(before.value_or("(absent)"));
        // The shared settings carry over from one round to the next. Without this line the second
        // round would start with the de-DE chosen by the first.
        choose(before);
        State initial;
        // Listed as supported at first while the recogniser reports it installed, so the refresh
        // has a visible change to bring.
        initial.locales = {row("de_DE")};
        initial.maxReserved = 3;
        auto store = makeStore(recogniser({{Locale("de_DE"), Status::installed}}), initial);
        store->send(Feature::DownloadLocale{"de-DE"},
                    [](State& state) { state.downloadingLocaleID = "de-DE"; });
        store->receive<Feature::DownloadCompleted>(
            [](State& state) { state.downloadingLocaleID.reset(); });
        store->receive(Feature::RefreshLocales{}, [](State& state) { state.isLoading = true; });
        store->receive<Feature::LocalesLoaded>([](State& state) {
            state.isLoading = false;
            state.locales = {row("de_DE", Status::installed)};
            state.maxReserved = 3;
            state.engineType = SystemASREngineType::speechTranscriber;
        });
        // An absent choice and an empty string both count as none and become de-DE, while fr-FR is
        // left alone.
        EXPECT_EQ(chosen(), before && !before->empty() ? *before : "de-DE");
    }
    EXPECT_TRUE(log.contains(LogLevel::info, "SystemASR", "Download completed for locale: de-DE"));
}

TEST_F(SystemASRTest, FailuresShowTheErrorAndReloadNothing) {
    LogCapture log(LogCapture::Output::silenced);
    // With private logging off, the log line carries a placeholder where the error text would be,
    // though the screen still shows "disk full". Both are checked below.
    ScopedPrivateLogging privateLogging(false);
    choose("de-DE");
    auto client = recogniser({});
    client.downloadAsset = [](const Locale&) { throw std::runtime_error("disk full"); };
    client.releaseAsset = [](const Locale&) {
        throw SystemASRError(SystemASRError::Code::unavailable);
    };
    State initial;
    initial.locales = {row("de_DE", Status::installed), row("fr_FR")};
    initial.maxReserved = 3;
    auto store = makeStore(client, initial);
    // The download that fails is for a language other than the chosen one. No RefreshLocales is
    // received after this failure or after the failed release.
    store->send(Feature::DownloadLocale{"fr-FR"},
                [](State& state) { state.downloadingLocaleID = "fr-FR"; });
    store->receive<Feature::DownloadCompleted>([](State& state) {
        state.downloadingLocaleID.reset();
        state.downloadError = "disk full";
    });
    // Deleting the chosen language clears the choice at once, and a failed release keeps it
    // cleared: stored as absent, never as "".
    store->send(Feature::DeleteLocale{"de-DE"});
    EXPECT_EQ(chosen(), std::nullopt);
    const std::string unavailable(SystemASRError::description(SystemASRError::Code::unavailable));
    // A failed release reports through downloadError too, so its message takes the place of "disk
    // full".
    store->receive<Feature::DeleteCompleted>(
        [&](State& state) { state.downloadError = unavailable; });
    EXPECT_EQ(chosen(), std::nullopt);
    EXPECT_TRUE(log.contains(LogLevel::error, "SystemASR", "Download failed for fr-FR: <private>"));
    EXPECT_TRUE(log.contains(LogLevel::error, "SystemASR", "Release failed for de-DE"));
}

TEST_F(SystemASRTest, ReleaseKeepsAnotherChoiceAndReloads) {
    choose("fr-FR");
    State initial;
    initial.locales = {row("de_DE", Status::installed)};
    auto store = makeStore(recogniser({{Locale("de_DE"), Status::supported}}), initial);
    store->send(Feature::DeleteLocale{"de-DE"});
    // The completed release changes no state by itself. The row turns from installed to supported
    // when the refresh brings the recogniser's new answer.
    store->receive(Feature::DeleteCompleted{"de-DE", Outcome<Done>::success(Done{})});
    store->receive(Feature::RefreshLocales{}, [](State& state) { state.isLoading = true; });
    store->receive<Feature::LocalesLoaded>([](State& state) {
        state.isLoading = false;
        state.locales = {row("de_DE")};
        state.maxReserved = 3;
        state.engineType = SystemASREngineType::speechTranscriber;
    });
    EXPECT_EQ(chosen(), "fr-FR");
    EXPECT_EQ(calls, std::vector<std::string>{"release de_DE"});
}

TEST_F(SystemASRTest, OnlyListedLanguagesAreActedOn) {
    State initial;
    initial.locales = {row("de_DE", Status::installed)};
    // No callbacks are assigned to this client: unlisted identifiers must be turned away by the
    // check against the list, before a recogniser is needed.
    auto store = makeStore(SystemTranscriptionClient{}, initial);
    // Unlisted identifiers (one that would leave a folder among them) change nothing.
    for (const char* id : {"fr-FR", "../../etc", ""}) {
        SCOPED_TRACE(id);
        store->send(Feature::DownloadLocale{id});
        store->send(Feature::DeleteLocale{id});
        store->send(Feature::SelectLocale{id});
        EXPECT_EQ(chosen(), std::nullopt);
    }
    store->send(Feature::SelectLocale{"de-DE"});
    EXPECT_EQ(chosen(), "de-DE");
}

}  // namespace
}  // namespace dictova

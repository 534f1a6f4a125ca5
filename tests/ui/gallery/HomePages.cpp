// The Home tab: a fresh install, everything set up with a trial's text, and a trial recording.
#include "features/home/HomeFeature.h"
#include "ui/common/SheetDialog.h"
#include "ui/gallery/Gallery.h"
#include "ui/home/HomePage.h"
#include "ui/home/WhatsNewSection.h"

namespace dictova {
namespace {

// A state over values of its own, so the pictures never read the files of whoever runs them.
HomeFeature::State homeState(const std::string& page, UsageStats stats, DictovaSettings settings,
                             bool modelReady) {
    // Only readiness is set; the model's other fields keep their defaults.
    ModelBootstrapState model;
    model.isModelReady = modelReady;
    auto state = HomeFeature::State::over(
        Shared<UsageStats>::inMemory("gallery.home.stats." + page, stats),
        Shared<DictovaSettings>::inMemory("gallery.home.settings." + page, settings),
        Shared<ModelBootstrapState>::inMemory("gallery.home.model." + page, model));
    // The changelog comes from the feature's own loader rather than a fixture, so its text in the
    // pictures changes with what that returns.
    state.latestChangelog = HomeFeature::loadLatestChangelog();
    return state;
}

// With a height other than 0, showPage resizes to exactly this size instead of asking the layout
// for its height.
constexpr QSize homeSize(760, 1040);

}  // namespace

DICTOVA_GALLERY_PAGE(Home_FreshInstall, homeSize) {
    // Zero usage, default settings, a model that is not ready and default inputs together stand
    // for the fresh install.
    auto state = homeState("fresh", UsageStats{}, DictovaSettings{}, false);
    return std::make_unique<HomePage>(gallery::fixtureStore<HomeFeature>(std::move(state)),
                                      HomeInputs{});
}

DICTOVA_GALLERY_PAGE(Home_AllSetUp, homeSize) {
    UsageStats stats;
    // 1834 seconds is 30 minutes 34 seconds; spread over 212 sessions, the characters come to
    // about 67 each.
    stats.totalDurationSeconds = 1834;
    stats.totalCharacterCount = 14210;
    stats.sessionCount = 212;
    DictovaSettings settings;
    // A hotkey of one plain key, with an empty modifier list.
    settings.hotkey = HotKey{Key::d, {}};
    auto state = homeState("allset", stats, settings, true);
    // Chinese and Latin text in one result shows both scripts on the same line.
    state.tryResult = "這是一個測試。Dictova turns speech into text.";
    constexpr auto granted = PermissionStatus::granted;
    return std::make_unique<HomePage>(gallery::fixtureStore<HomeFeature>(std::move(state)),
                                      HomeInputs{granted, granted, granted, false});
}

DICTOVA_GALLERY_PAGE(Home_Recording, homeSize) {
    UsageStats stats;
    stats.totalDurationSeconds = 42;
    stats.totalCharacterCount = 180;
    stats.sessionCount = 3;
    auto state = homeState("recording", stats, DictovaSettings{}, true);
    state.isRecording = true;
    state.meter = Meter{0.55, 0.7};
    constexpr auto granted = PermissionStatus::granted;
    // The third permission is denied while the first two are granted, so this page pictures a
    // mixed set.
    return std::make_unique<HomePage>(
        gallery::fixtureStore<HomeFeature>(std::move(state)),
        HomeInputs{granted, granted, PermissionStatus::denied, false});
}

// The whole changelog in its sheet over the tab.
static const gallery::Registration homeChangelogSheet{gallery::Page{
    "Home_FullChangelog", QSize(760, 700),
    [] {
        // The flag is set before the page is built, because the subject function asks for the
        // sheet once the page has been shown. That function's cast to HomePage relies on this one
        // returning a HomePage directly, not wrapped in another widget.
        auto state = homeState("sheet", UsageStats{}, DictovaSettings{}, true);
        state.showingFullChangelog = true;
        return std::unique_ptr<QWidget>(std::make_unique<HomePage>(
            gallery::fixtureStore<HomeFeature>(std::move(state)), HomeInputs{}));
    },
    [](QWidget& page) -> QWidget* { return static_cast<HomePage&>(page).whatsNew().sheet(); }}};

}  // namespace dictova

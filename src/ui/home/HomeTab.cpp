/*
 * Connects the Home page to the root store: the page gets the store's home scope, and a root
 * subscription passes on the values that scope does not own.
 */
#include "ui/home/HomeTab.h"

#include "ui/home/HomePage.h"

namespace dictova {

namespace {

// The page with the root store's subscription that keeps its inputs current.
class HomeTabPage : public HomePage {
  public:
    explicit HomeTabPage(const Store<AppFeature>& root)
        : HomePage(root.scope(AppFeature::homeScope()), homeInputs(root.state())) {
        rootSubscription_ = root.subscribe(
            [this](const AppFeature::State& state) { setInputs(homeInputs(state)); });
    }

  private:
    Subscription rootSubscription_;
};

}  // namespace

// Filled by position: the three permissions share one type, so a changed order would still
// compile.
HomeInputs homeInputs(const AppFeature::State& state) {
    return {state.microphonePermission, state.accessibilityPermission,
            state.inputMonitoringPermission, state.transcription.isRecording};
}

std::unique_ptr<QWidget> makeHomeTab(const Store<AppFeature>& store) {
    return std::make_unique<HomeTabPage>(store);
}

}  // namespace dictova

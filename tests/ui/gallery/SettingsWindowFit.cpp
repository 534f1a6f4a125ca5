// The settings page as it stands in the main window, whose size is fixed: in every interface
// language and with the longest names a desktop hands us (PulseAudio sources, USB headsets,
// model and vendor names), nothing may stand past the window's right edge, the column never
// scrolls sideways, and every text shows whole unless it ends in "…" with the whole text in
// its tooltip. The same pages are photographed for the gallery. Scrolling the column with the
// wheel changes no setting on the way.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>

#include <stdexcept>
#include <string>
#include <vector>

#include "arch/Shared.h"
#include "core/records/UILanguage.h"
#include "features/app/AppFeature.h"
#include "features/settings/model_download/CuratedCatalog.h"
#include "support/QtEvents.h"
#include "support/TestHome.h"
#include "ui/app/MainWindow.h"
#include "ui/common/ElidingMenuPicker.h"
#include "ui/common/Localization.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/common/SymbolIcons.h"
#include "ui/gallery/Gallery.h"
#include "ui/gallery/SettingsGalleryState.h"
#include "ui/gallery/TextFit.h"
#include "ui/settings/page/SettingsView.h"
#include "ui/settings/sections/HotKeySectionView.h"
#include "ui/settings/sections/MicrophoneSelectionSectionView.h"
#include "ui/settings/sections/SettingsHost.h"
#include "ui/settings/sections/SoundSectionView.h"

namespace dictova {
namespace {

using Status = PermissionStatus;

const testing::TestHome windowHome;

enum class Fixture { local, cloud };

void PrintTo(Fixture fixture, std::ostream* out) {
    *out << (fixture == Fixture::local ? "local" : "cloud");
}

constexpr const char* headsetName =
    "G PRO X Wireless Gaming Headset Mono (Logitech USB Audio Device, Analog Input)";

// A PulseAudio pipe source as the default, a wireless headset and a webcam with the long
// descriptions their drivers give them; the headset is the one chosen.
void longDevices(SettingsFeature::State& state) {
    state.defaultInputDeviceName = "Unix FIFO source /run/user/1000/dictova-test/pulse/mic.fifo";
    state.availableInputDevices = {
        {"alsa_input.usb-Logitech_G_PRO_X_Wireless_Gaming_Headset-00.mono-fallback", headsetName},
        {"alsa_input.usb-046d_HD_Pro_Webcam_C920_8A3C2B1F-02.analog-stereo",
         "HD Pro Webcam C920 Analog Stereo (Logitech HD Pro Webcam C920 Microphone)"},
        {"alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analog Stereo"}};
}

LocalLLMModelInfo languageModel(std::string id, std::string name, std::string size,
                                LocalLLMHealthStatus health) {
    LocalLLMModelInfo info;
    info.modelId = std::move(id);
    info.displayName = std::move(name);
    info.parameters = "14B";
    info.quantization = "Q4_K_M";
    info.storageSize = std::move(size);
    info.recommendedRAMGB = 16;
    info.subtitle = "Distilled reasoning model from the DeepSeek R1 series, multilingual";
    info.healthStatus = std::move(health);
    return info;
}

SettingsFeature::State fixtureState(Fixture fixture) {
    const std::string prefix =
        std::string("window.") + (fixture == Fixture::local ? "local" : "cloud");
    DictovaSettings settings;
    settings.selectedMicrophoneID =
        "alsa_input.usb-Logitech_G_PRO_X_Wireless_Gaming_Headset-00.mono-fallback";
    settings.aiEnhanceEnabled = true;
    if (fixture == Fixture::cloud) {
        settings.transcriptionMode = "cloud";
        settings.cloudTranscriptionVendor = "elevenlabs";
        settings.cloudTranscriptionModel = "scribe_v2_realtime";
        settings.hasSeenCloudPrivacyNotice = true;
        settings.aiEnhanceProvider = "gemini";
        // Two sided modifiers: a side picker each.
        settings.hotkey = {std::nullopt,
                           {{Modifier::Kind::option, Modifier::Side::right},
                            {Modifier::Kind::shift, Modifier::Side::left}}};
    } else {
        settings.aiEnhanceProvider = "local";
    }
    SettingsFeature::State state = gallery::settingsState(prefix, settings);
    // Input monitoring not granted: the permission cards and their notice show.
    state.hotkeyPermissionState.withLock(
        [](HotkeyPermissionState& permissions) { permissions.inputMonitoring = Status::denied; });
    longDevices(state);

    auto& models = state.modelDownload;
    models.dictovaSettings = state.dictovaSettings;
    models.modelBootstrapState = Shared<ModelBootstrapState>::inMemory(
        "gallery." + prefix + ".bootstrap", ModelBootstrapState{});
    models.curatedModels = CuratedCatalog::loadCuratedModels();
    for (const auto& model : models.curatedModels) {
        models.availableModels.push_back({model.internalName, model.healthStatus});
    }
    models.modelsUsedBytes = 2'270'000'000;
    models.diskAvailableBytes = 73'550'000'000;

    state.localLLMModels = {
        languageModel("deepseek-r1-distill-qwen-14b", "DeepSeek R1 Distill Qwen 14B Instruct",
                      "8.99 GB", LocalLLMHealthStatus::notDownloaded()),
        languageModel("qwen3-4b", "Qwen3 4B", "2.5 GB", LocalLLMHealthStatus::downloaded())};
    if (fixture == Fixture::cloud) {
        state.cloudApiKeyInput = "sk-typed";
        state.aiEnhanceApiKeyInput = "AIza-typed";
    }
    return state;
}

Store<SettingsFeature> fixtureStore(Fixture fixture) {
    return gallery::settingsStore(fixtureState(fixture));
}

// The main window on its Settings tab, the page made from the fixture.
std::unique_ptr<MainWindow> settingsWindow(Fixture fixture) {
    AppFeature::State app;
    app.activeTab = AppFeature::ActiveTab::settings;
    std::array<MainWindow::PageFactory, 6> pages;
    pages[static_cast<std::size_t>(AppFeature::ActiveTab::settings)] =
        [fixture](const Store<AppFeature>&) -> std::unique_ptr<QWidget> {
        return std::make_unique<SettingsView>(
            fixtureStore(fixture),
            SettingsPermissions{Status::granted, Status::denied, Status::denied}, true);
    };
    return std::make_unique<MainWindow>(
        Store<AppFeature>(std::move(app), Dependencies::test(), gallery::galleryMain()),
        std::move(pages));
}

SettingsView& settingsPage(QWidget& window) {
    return dynamic_cast<SettingsView&>(*static_cast<MainWindow&>(window).page());
}

QScrollArea& settingsScroll(QWidget& window) {
    return *settingsPage(window).findChild<QScrollArea*>();
}

// The column is photographed whole, at the width the window gives it.
QWidget* settingsColumn(QWidget& window) {
    return settingsScroll(window).widget();
}

// The whole main window, shown as a window of its own.
const gallery::Registration localPage{
    gallery::Page{"SettingsWindow_Local", QSize(), [] { return settingsWindow(Fixture::local); },
                  settingsColumn, gallery::Page::Frame::ownWindow}};
const gallery::Registration cloudPage{
    gallery::Page{"SettingsWindow_Cloud", QSize(), [] { return settingsWindow(Fixture::cloud); },
                  settingsColumn, gallery::Page::Frame::ownWindow}};

struct FitCase {
    std::string language;
    Fixture fixture;
    friend void PrintTo(const FitCase& c, std::ostream* out) {
        *out << c.language << (c.fixture == Fixture::local ? " local" : " cloud");
    }
};

class SettingsWindowFit : public ::testing::TestWithParam<FitCase> {
  protected:
    void SetUp() override {
        testing::offscreenApplication();
        SymbolIcons::setThemeIconsEnabled(false);
        Localization::apply(GetParam().language);
    }
    void TearDown() override {
        gallery::galleryMain()->runPending();
        Localization::apply(gallery::galleryLanguage());
        // The next case starts from the fixture's choices, not this one's.
        resetSharedValuesForTesting();
    }
};

template <class Widget>
std::vector<Widget*> shown(QScrollArea& scroll, const std::function<bool(Widget*)>& wanted) {
    std::vector<Widget*> found;
    for (Widget* widget : scroll.widget()->findChildren<Widget*>()) {
        if (widget->isVisibleTo(scroll.widget()) && wanted(widget)) {
            found.push_back(widget);
        }
    }
    return found;
}

void settle(QScrollArea* scroll = nullptr) {
    for (int round = 0; round < 3; ++round) {
        gallery::galleryMain()->runPending();
        QApplication::processEvents();
    }
    if (scroll != nullptr) {
        // Photographed whole, so every view has painted (and set its tooltip) once.
        (void)scroll->widget()->grab();
    }
}

void expectFits(QScrollArea& scroll) {
    EXPECT_LE(scroll.widget()->width(), scroll.viewport()->width());
    EXPECT_EQ(scroll.horizontalScrollBar()->maximum(), 0);
    for (const auto& fault : gallery::textFitFaults(*scroll.widget())) {
        ADD_FAILURE() << gallery::describe(fault);
    }
}

TEST_P(SettingsWindowFit, NothingStandsPastTheWindow) {
    ScopedMainExecutor main(gallery::galleryMain());
    const auto window = settingsWindow(GetParam().fixture);
    window->show();
    QScrollArea& scroll = settingsScroll(*window);
    settle(&scroll);
    expectFits(scroll);

    // The chosen headset's long name ends in "…" and is whole in the tooltip; choosing the
    // webcam, longer still, widens nothing either.
    const QString headset = QString::fromUtf8(headsetName);
    const auto pickers = shown<ElidingMenuPicker>(
        scroll, [&](ElidingMenuPicker* picker) { return picker->currentText() == headset; });
    ASSERT_EQ(pickers.size(), 1U);
    ElidingMenuPicker& microphone = *pickers.front();
    EXPECT_TRUE(microphone.shownText().endsWith(QChar(0x2026)))
        << microphone.shownText().toStdString();
    EXPECT_EQ(microphone.toolTip(), headset);
    microphone.setCurrentIndex(2);
    emit microphone.activated(2);
    settle(&scroll);
    EXPECT_TRUE(microphone.currentText().startsWith("HD Pro Webcam"))
        << microphone.currentText().toStdString();
    EXPECT_EQ(microphone.toolTip(), microphone.currentText());
    expectFits(scroll);

    // The controls people missed are there to be checked: the grant button, the volume with
    // its figure, and the download or key buttons of the fixture.
    const auto texted = [](const QString& text) {
        return [text](QAbstractButton* button) { return button->text() == text; };
    };
    EXPECT_EQ(shown<QAbstractButton>(scroll, texted(localized("Grant"))).size(), 1U);
    // "100%", "100 %" in German.
    const auto volume = shown<QLabel>(
        scroll, [](QLabel* label) { return label->text() == SoundVolume::percentText(100); });
    ASSERT_EQ(volume.size(), 1U);
    EXPECT_EQ(volume.front()->parentWidget()->findChildren<QSlider*>().size(), 1U);
    if (GetParam().fixture == Fixture::cloud) {
        const auto saves = shown<QAbstractButton>(scroll, texted(localized("Save")));
        ASSERT_EQ(saves.size(), 2U);
        // Focus on a half-hidden button used to scroll the column sideways.
        for (QAbstractButton* save : saves) {
            scroll.ensureWidgetVisible(save);
            EXPECT_EQ(scroll.horizontalScrollBar()->value(), 0);
        }
    } else {
        const auto downloads = shown<QAbstractButton>(scroll, [](QAbstractButton* button) {
            return button->toolTip() == localized("Download");
        });
        EXPECT_FALSE(downloads.empty());
    }
}

std::vector<FitCase> fitCases() {
    std::vector<FitCase> cases;
    for (const UILanguage language : UILanguages::allCases) {
        for (const Fixture fixture : {Fixture::local, Fixture::cloud}) {
            cases.push_back({std::string(rawValue(language)), fixture});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsWindowFit, ::testing::ValuesIn(fitCases()),
                         [](const ::testing::TestParamInfo<FitCase>& info) {
                             std::string name = info.param.language;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name +
                                    (info.param.fixture == Fixture::local ? "_Local" : "_Cloud");
                         });

// The column scrolled with the wheel, in the main window, in English.
class SettingsWindowWheel : public ::testing::TestWithParam<Fixture> {
  protected:
    void SetUp() override {
        testing::offscreenApplication();
        SymbolIcons::setThemeIconsEnabled(false);
        Localization::apply("en");
        window_ = settingsWindow(GetParam());
        window_->show();
        settle(&scroll());
        // Focus goes where it would at a person's desk: to the active window.
        window_->activateWindow();
        ASSERT_TRUE(testing::spinUntil([this] { return window_->isActiveWindow(); }));
    }
    void TearDown() override {
        window_.reset();
        gallery::galleryMain()->runPending();
        Localization::apply(gallery::galleryLanguage());
        resetSharedValuesForTesting();
    }

    QScrollArea& scroll() { return settingsScroll(*window_); }
    DictovaSettings settings() {
        return settingsPage(*window_).store().state().dictovaSettings.get();
    }

    // The page scrolled so that `control` stands in view, and a wheel turn of one notch over
    // `point` in it, towards where the page has room to go: the page's position before the turn.
    int turnOver(QWidget& control, QPoint point, int notches) {
        scroll().ensureWidgetVisible(&control);
        QWidget* under = window_->childAt(control.mapTo(window_.get(), point));
        EXPECT_TRUE(under == &control || control.isAncestorOf(under))
            << "the pointer is not over the control";
        const int before = scroll().verticalScrollBar()->value();
        testing::turnWheel(control, point, notches);
        settle();
        return before;
    }

    // Down the page, or up where it is at its end.
    int towardsRoom() {
        const QScrollBar& bar = *scroll().verticalScrollBar();
        return bar.value() < bar.maximum() ? -1 : 1;
    }

    ScopedMainExecutor main_{gallery::galleryMain()};
    std::unique_ptr<MainWindow> window_;
};

// The one `View` in `root` (the views have no meta-object of their own for findChild).
template <class View>
View& the(QWidget& root) {
    std::vector<View*> found;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (auto* view = dynamic_cast<View*>(widget)) {
            found.push_back(view);
        }
    }
    if (found.size() != 1) {
        throw std::logic_error(std::to_string(found.size()) + " views where one was expected");
    }
    return *found.front();
}

// What a control shows: its choice or its position.
QString shownValue(QWidget& control) {
    if (auto* box = qobject_cast<QComboBox*>(&control)) {
        return box->currentText();
    }
    if (auto* slider = qobject_cast<QAbstractSlider*>(&control)) {
        return QString::number(slider->value());
    }
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(&control)) {
        return spin->text();
    }
    return dynamic_cast<SegmentedPicker&>(control).selection().value_or("(none)");
}

TEST_P(SettingsWindowWheel, TheWheelOverAControlWithoutFocusScrollsThePageAndChangesNothing) {
    // Every picker and slider of the column; a segmented picker is met on its first segment.
    std::vector<std::pair<QPointer<QWidget>, QPoint>> controls;
    for (QWidget* widget : scroll().widget()->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(scroll().widget()) || !widget->isEnabled()) {
            continue;
        }
        if (auto* picker = dynamic_cast<SegmentedPicker*>(widget)) {
            const QToolButton* first = picker->buttons().front();
            controls.emplace_back(widget, first->mapTo(widget, first->rect().center()));
        } else if (qobject_cast<QComboBox*>(widget) != nullptr ||
                   qobject_cast<QAbstractSlider*>(widget) != nullptr ||
                   qobject_cast<QAbstractSpinBox*>(widget) != nullptr) {
            controls.emplace_back(widget, widget->rect().center());
        }
    }
    // The interface language, microphone, output language, AI and history pickers, the hotkey,
    // volume and size sliders, and the mode picker at the least.
    EXPECT_GE(controls.size(), 9U);

    const DictovaSettings stored = settings();
    for (const auto& [control, point] : controls) {
        ASSERT_TRUE(control) << "a turn of the wheel rebuilt the column";
        SCOPED_TRACE(control->metaObject()->className() + std::string(" showing ") +
                     shownValue(*control).toStdString());
        const QString shown = shownValue(*control);
        const int notches = towardsRoom();
        const int before = turnOver(*control, point, notches);
        const int after = scroll().verticalScrollBar()->value();
        EXPECT_EQ(after<before, notches> 0) << "from " << before << " to " << after;
        EXPECT_NE(after, before);
        EXPECT_EQ(shownValue(*control), shown);
        EXPECT_FALSE(control->hasFocus());
    }
    EXPECT_EQ(settings(), stored);
}

// Clicked or tabbed to, a control takes the wheel, and the page stands still: the two that
// changed under people scrolling past.
TEST_P(SettingsWindowWheel, AFocusedControlTakesTheWheel) {
    auto& hotkey = the<HotKeySectionView>(*window_);
    auto& microphone = the<MicrophoneSelectionSectionView>(*window_);
    const std::vector<std::pair<const char*, QWidget*>> controls{
        {"minimum key time", &hotkey.minimumKeyTimeSlider()}, {"microphone", &microphone.picker()}};
    for (const auto& [name, control] : controls) {
        SCOPED_TRACE(name);
        const DictovaSettings stored = settings();
        const QString shown = shownValue(*control);
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        // Towards a value there is: up the slider, or up the menu from below its top.
        const int notches = qobject_cast<QComboBox*>(control) != nullptr &&
                                    static_cast<QComboBox*>(control)->currentIndex() == 0
                                ? -1
                                : 1;
        const int before = turnOver(*control, control->rect().center(), notches);
        EXPECT_EQ(scroll().verticalScrollBar()->value(), before);
        EXPECT_NE(shownValue(*control), shown);
        EXPECT_NE(settings(), stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SettingsWindowWheel,
                         ::testing::Values(Fixture::local, Fixture::cloud),
                         [](const ::testing::TestParamInfo<Fixture>& info) {
                             return std::string(info.param == Fixture::local ? "Local" : "Cloud");
                         });

}  // namespace
}  // namespace dictova

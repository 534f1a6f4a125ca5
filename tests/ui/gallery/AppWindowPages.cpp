// The application's own windows: the main window's frame (its pages are pictured on their
// own), the onboarding window, the tray menu, and the recording capsule in each stage.
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <optional>
#include <string>

#include "arch/Store.h"
#include "features/app/AppFeature.h"
#include "support/ScopedEnvironment.h"
#include "ui/app/MainWindow.h"
#include "ui/app/MenuBarMenu.h"
#include "ui/app/OnboardingWindow.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/gallery/Gallery.h"
#include "ui/overlay/InvisibleWindow.h"
#include "ui/overlay/NotchCapsuleView.h"

namespace dictova {

DICTOVA_GALLERY_WINDOW(App_MainWindow) {
    auto window = std::make_unique<MainWindow>(gallery::appStore());
    return window;
}

DICTOVA_GALLERY_WINDOW(App_Onboarding) {
    OnboardingFeature::State state{
        Shared<DictovaSettings>::inMemory("gallery.onboarding.settings", DictovaSettings{}),
        UILanguage::de};
    return std::make_unique<OnboardingWindow>(
        gallery::fixtureStore<OnboardingFeature>(std::move(state)));
}

// The menu with a transcript to paste and an update check on offer, on a desktop in
// `desktopLanguage` (the test's own when null): its titles and the key names of its shortcuts
// speak the desktop's language, whatever the interface's is.
static gallery::Page trayMenuPage(std::string name, const char* desktopLanguage) {
    return gallery::Page{
        std::move(name), QSize(),
        [desktopLanguage] {
            std::optional<testing::ScopedEnvironment> desktop;
            if (desktopLanguage != nullptr) {
                desktop.emplace(
                    std::initializer_list<const char*>{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"},
                    desktopLanguage);
            }
            auto holder = std::make_unique<QWidget>();
            Transcript newest;
            newest.text = "Let's move the meeting to Thursday at three.";
            const auto history = Shared<TranscriptionHistory>::inMemory(
                "gallery.tray.history", TranscriptionHistory{{newest}});
            DictovaSettings settings;
            settings.pasteLastTranscriptHotkey =
                HotKey{Key::v, {Modifier::command, Modifier::shift}};
            auto* menu = makeOwned<MenuBarMenu>(
                history, Shared<DictovaSettings>::inMemory("gallery.tray.settings", settings),
                MenuBarMenu::Handlers{}, holder.get());
            menu->setObjectName("trayMenu");
            menu->setCanCheckForUpdates(true);
            return holder;
        },
        [](QWidget& holder) -> QWidget* {
            // The holder's one child object: MenuBarMenu is no Q_OBJECT, so it is found by name.
            auto* menu = static_cast<MenuBarMenu*>(holder.findChild<QObject*>("trayMenu"));
            menu->menu().popup(QPoint(0, 0));
            return &menu->menu();
        },
        gallery::Page::Frame::ownWindow};
}

static const gallery::Registration trayMenu{trayMenuPage("App_TrayMenu", nullptr)};
static const gallery::Registration trayMenuOnAGermanDesktop{
    trayMenuPage("App_TrayMenu_GermanDesktop", "de_DE.UTF-8")};

// One capsule per stage, drawn on a light desktop so its edges can be judged.
DICTOVA_GALLERY_WINDOW(Overlay_Stages) {
    std::vector<OverlayInput> stages;
    OverlayInput listening;
    listening.isRecording = true;
    listening.meter = Meter{0.03, 0.05};
    stages.push_back(listening);
    OverlayInput loud = listening;
    loud.meter = Meter{0.8, 0.9};
    stages.push_back(loud);
    OverlayInput streaming = listening;
    streaming.isStreaming = true;
    streaming.partialTranscriptText = "so the meeting moves to Thursday at three";
    stages.push_back(streaming);
    OverlayInput finalizing;
    finalizing.isTranscribing = true;
    stages.push_back(finalizing);
    OverlayInput missingModel;
    // The text as the overlay gets it: looked up in the interface language on its way.
    missingModel.errorMessage =
        localized(QString::fromUtf8(AppFeature::modelMissingMessage.data(),
                                    static_cast<qsizetype>(AppFeature::modelMissingMessage.size())))
            .toStdString();
    stages.push_back(missingModel);

    constexpr int margin = 20;
    constexpr int rowHeight = 64;
    QImage canvas(560, margin + static_cast<int>(stages.size()) * rowHeight, QImage::Format_ARGB32);
    canvas.fill(QColor(210, 214, 220));
    QPainter painter(&canvas);
    int top = margin;
    for (const OverlayInput& input : stages) {
        InvisibleWindow window(PixelCharacter::leopardCat, true);
        window.setInput(input);
        window.capsule().finishAnimations();
        window.capsule().render(&painter, QPoint(margin, top), QRegion(), QWidget::DrawChildren);
        top += rowHeight;
    }
    painter.end();
    auto page = std::make_unique<QLabel>();
    page->setPixmap(QPixmap::fromImage(canvas));
    return page;
}

}  // namespace dictova

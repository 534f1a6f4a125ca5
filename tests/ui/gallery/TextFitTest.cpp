// Every gallery page, in every interface language, shown where the program shows it (a tab's
// page in the 700×700 main window, the other windows at their own size), shows all of its
// text. The pictures checked are kept in screenshots/fit-<code>/ to be looked at.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <filesystem>

#include "core/records/UILanguage.h"
#include "support/OffscreenApplication.h"
#include "ui/common/ElidingLabel.h"
#include "ui/common/Localization.h"
#include "ui/common/MenuPicker.h"
#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/gallery/Gallery.h"
#include "ui/gallery/TextFit.h"
#include "ui/settings/sections/KeyView.h"

namespace dictova::gallery {
namespace {

// Runs textFitFaults over real pages and over tiny windows built to go wrong. PagesFit runs once
// per interface language: it applies the language, shows each registered page, turns each fault
// into a test failure and saves a picture. TextFitCheck tests the checker itself: a case builds a
// window, and the described faults must contain the case's phrase, or be none when the phrase is
// empty. Both need the offscreen application before the first widget is made.
class PagesFit : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        testing::offscreenApplication();
        SymbolIcons::setThemeIconsEnabled(false);
    }
};

TEST_P(PagesFit, ShowAllTheirText) {
    const std::string& language = GetParam();
    // Pages look up their texts while they are being built, so the language has to be in place
    // before the first page is made.
    Localization::apply(language);
    ScopedMainExecutor main(galleryMain());
    // The parameter "fr" gives the folder "fit-fr", so the languages don't overwrite each other's
    // pictures. The folder is made here because saving a pixmap doesn't create it.
    const auto folder = std::filesystem::path(DICTOVA_SCREENSHOT_DIR) / ("fit-" + language);
    std::filesystem::create_directories(folder);
    for (const Page& page : pages()) {
        const ShownPage shown = showPageInPlace(page);
        // Ends the test for this language, since the lines below dereference the subject. A text
        // fault only adds a failure, so one run lists the faults of all pages.
        ASSERT_NE(shown.subject, nullptr) << page.name;
        for (const auto& fault : textFitFaults(*shown.subject)) {
            ADD_FAILURE() << language << " " << page.name << ": " << describe(fault);
        }
        // Saved after the check whatever it found, so a page with faults has its picture too.
        shown.subject->grab().save(
            QString::fromStdString((folder / (page.name + ".png")).string()));
        // Work the page has queued runs while the page is still alive; `shown` goes at the end of
        // this round.
        galleryMain()->runPending();
    }
}

// Taken from the program's own list, so a language added there is tested without a change here.
std::vector<std::string> interfaceLanguages() {
    std::vector<std::string> codes;
    for (const UILanguage language : UILanguages::allCases) {
        codes.emplace_back(rawValue(language));
    }
    return codes;
}

INSTANTIATE_TEST_SUITE_P(Languages, PagesFit, ::testing::ValuesIn(interfaceLanguages()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Test names may hold only letters, digits and underscores, so a code
                             // such as "zh-Hant" becomes "zhHant".
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

// The check itself, on small windows that hold each fault once.
struct Case {
    // Used as the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    // Gets a window that already has a vertical layout but is neither sized nor shown.
    std::function<void(QWidget& window)> build;
    const char* problem;  // empty when the window fits
};

// The window must have its layout by now. The label is returned so that a case can narrow it or
// make it wrap.
QLabel* label(QWidget& window, const QString& text) {
    auto* made = makeOwned<QLabel>(text, &window);
    window.layout()->addWidget(made);
    return made;
}

// The expected phrases below spell this text out, so a change here has to be made there too.
const QString longText = QStringLiteral("Transcription personnalisée de longue haleine");

// The long text shortened to 80 pixels, its whole in the tooltip.
ElidingLabel* elided(QWidget& window) {
    auto* made = makeOwned<ElidingLabel>(&window);
    made->setFullText(longText);
    // 80 pixels for 45 characters is less than 2 pixels each, so the text is shortened whatever
    // font is used.
    made->setMaximumWidth(80);
    window.layout()->addWidget(made);
    return made;
}

// A key cap with a name wider than the widest cap, shortened with its whole in the tooltip.
KeyView* endlessCap(QWidget& window) {
    auto* made =
        makeOwned<KeyView>(QStringLiteral("PRINTSCREENSYSRQSCROLLLOCKPAUSEBREAK"), &window);
    window.layout()->addWidget(made);
    return made;
}

class TextFitCheck : public ::testing::TestWithParam<Case> {};

TEST_P(TextFitCheck, FindsTheFault) {
    testing::offscreenApplication();
    QWidget window;
    // A layout made with the window as its parent installs itself there, which is what makes
    // window.layout() usable in the builders.
    makeOwned<QVBoxLayout>(&window);
    GetParam().build(window);
    window.resize(300, 200);
    // Showing the window runs its layout, so the widgets have their final sizes when they are
    // measured.
    window.show();
    const auto faults = textFitFaults(window);
    std::string found;
    for (const auto& fault : faults) {
        found += describe(fault) + "\n";
    }
    if (*GetParam().problem == '\0') {
        EXPECT_TRUE(faults.empty()) << found;
    } else {
        // A part of the description is enough, and further faults in the same window don't fail
        // the case. The whole list is printed when the phrase is not found.
        EXPECT_NE(found.find(GetParam().problem), std::string::npos) << found;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFitCheck,
    ::testing::Values(
        Case{"Fits", [](QWidget& w) { label(w, QStringLiteral("Short")); }, ""},
        Case{"WrappedLabelFits",
             [](QWidget& w) { label(w, longText + " " + longText)->setWordWrap(true); }, ""},
        Case{"FixedWidthCutsLabel", [](QWidget& w) { label(w, longText)->setFixedWidth(60); },
             "QLabel \"Transcription personnalisée de longue haleine\" shows less text"},
        Case{"WrappedLabelTooLow",
             [](QWidget& w) {
                 auto* made = label(w, longText + " " + longText);
                 made->setWordWrap(true);
                 // The doubled text has 91 characters and needs several lines at 120 pixels wide,
                 // while 20 pixels of height leave room for about one.
                 made->setFixedSize(120, 20);
             },
             "shows less text than it holds"},
        Case{"ButtonSquashed",
             [](QWidget& w) {
                 auto* button = makeOwned<QPushButton>(longText, &w);
                 button->setFixedWidth(40);
                 w.layout()->addWidget(button);
             },
             "QPushButton \"Transcription personnalisée de longue haleine\" shows less"},
        Case{"ElidedWithTooltip", [](QWidget& w) { elided(w); }, ""},
        Case{"ElidedWithoutTooltip", [](QWidget& w) { elided(w)->setToolTip({}); },
             "without its whole text in the tooltip"},
        Case{"KeyCapShortenedWithTooltip", [](QWidget& w) { endlessCap(w); }, ""},
        Case{"KeyCapShortenedWithoutTooltip",
             [](QWidget& w) { endlessCap(w)->setToolTip(QStringLiteral("Super")); },
             "\"PRINTSCREENSYSRQSCROLLLOCKPAUSEBREAK\" is shortened without its whole text"},
        Case{"FieldTooLow",
             [](QWidget& w) {
                 auto* field = makeOwned<QLineEdit>(longText, &w);
                 // Lower than a line of text. The width is left alone, so the fault is one of
                 // height.
                 field->setMaximumHeight(6);
                 w.layout()->addWidget(field);
             },
             "QLineEdit \"Transcription personnalisée de longue haleine\" is squashed"},
        Case{"SliderTooLow",
             [](QWidget& w) {
                 auto* slider = makeOwned<QSlider>(Qt::Horizontal, &w);
                 // A slider has no text, so the expected description names only its class.
                 slider->setMaximumHeight(3);
                 w.layout()->addWidget(slider);
             },
             "QSlider is squashed below its smallest size"},
        Case{"RowWiderThanWindow",
             [](QWidget& w) {
                 // With a fixed size the layout can't raise the window's minimum size, which would
                 // otherwise widen the window until the three buttons fit.
                 w.setFixedSize(300, 200);
                 auto* row = makeOwned<QWidget>(&w);
                 auto* layout = makeOwned<QHBoxLayout>(row);
                 for (int k = 0; k < 3; ++k) {
                     layout->addWidget(makeOwned<QPushButton>(longText, row));
                 }
                 w.layout()->addWidget(row);
             },
             "is wider than its window"},
        Case{"TitleOverSubtitle",
             [](QWidget& w) {
                 label(w, QStringLiteral("Title"));
                 auto* under = makeOwned<QLabel>(QStringLiteral("Subtitle"), &w);
                 // Placed by hand and not in the layout, so the layout leaves no room for it. Its
                 // 100×30 pixels at the corner reach past the margin into the area given to the
                 // title.
                 under->setGeometry(0, 0, 100, 30);
             },
             "is drawn over QLabel \"Subtitle\""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A picker that keeps room at its end for a mark, so its choice is shortened although the box
// is as wide as a combo box needs for it.
class MarkedPicker : public MenuPicker {
  public:
    using MenuPicker::MenuPicker;

  protected:
    int trailingRoom() const override { return 120; }
};

// A plain TEST may share the suite's name, because the parameterised one is registered as
// "Cases/TextFitCheck".
TEST(TextFitCheck, FindsAPickerThatShortensItsChoiceWithoutATooltip) {
    testing::offscreenApplication();
    QWidget window;
    auto* layout = makeOwned<QVBoxLayout>(&window);
    auto* picker = makeOwned<MarkedPicker>(&window);
    picker->setOptions({{QStringLiteral("long"), longText}});
    picker->setSelection(QStringLiteral("long"));
    // Exactly the width the picker asks for, so being too narrow can't be the fault that is found.
    picker->setFixedWidth(picker->sizeHint().width());
    layout->addWidget(picker);
    window.resize(500, 100);
    window.show();
    // Proves the set-up: if the choice were shown whole, the check below would fail for another
    // reason than the one tested.
    ASSERT_NE(picker->shownText(), longText);
    // Cleared only after the picker is shown and has shortened its choice, so nothing it does
    // while being laid out comes later.
    picker->setToolTip({});
    std::string found;
    for (const auto& fault : textFitFaults(window)) {
        found += describe(fault) + "\n";
    }
    EXPECT_NE(found.find("cuts its choice without a tooltip"), std::string::npos) << found;
}

}  // namespace
}  // namespace dictova::gallery

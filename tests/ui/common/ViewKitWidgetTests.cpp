// The view kit's widgets on Qt's offscreen platform: pages following their store, the alert
// bound to a flag, the highlight's blinking, pickers, icons and the live language switch.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTabBar>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "arch/MainExecutor.h"
#include "arch/Shared.h"
#include "core/catalog/AppCategory.h"
#include "core/files/Resources.h"
#include "core/log/LogCapture.h"
#include "support/OffscreenApplication.h"
#include "support/QtEvents.h"
#include "support/ScopedEnvironment.h"
#include "support/ScopedReduceMotion.h"
#include "support/TemporaryFolder.h"
#include "ui/common/Binding.h"
#include "ui/common/FormSection.h"
#include "ui/common/HighlightOutline.h"
#include "ui/common/InkProbe.h"
#include "ui/common/Localization.h"
#include "ui/common/MenuPicker.h"
#include "ui/common/Owned.h"
#include "ui/common/ScrollColumn.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/common/SheetDialog.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitProbe.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/common/WrappingLabel.h"

namespace dictova {
namespace {

using testing::ScopedReduceMotion;
using testing::spinUntil;
using viewkittest::ProbeFeature;
using viewkittest::ProbePage;

// Gives each test an application, English texts, a probe store and a main executor that runs
// queued work only when told to. Tests send actions or touch widgets, let Qt's event loop run
// where the effect arrives later, and then read the store's state and the widgets. SetUp must run
// before a widget is built, since Qt needs its application first. ViewKitLanguage builds on this
// fixture and swaps the resource folder for a temporary one holding small translation tables.
class ViewKitWidgets : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::offscreenApplication();
        Localization::apply("en");
    }
    // Shared values outlive a single test, so they are reset here to keep one test's settings from
    // reaching the next.
    void TearDown() override { resetSharedValuesForTesting(); }

    std::shared_ptr<ManualMainExecutor> main_ = std::make_shared<ManualMainExecutor>();
    // Members are built in the order they are declared, so main_ has to stay above this line and
    // above store_, which both take it.
    ScopedMainExecutor scopedMain_{main_};
    Store<ProbeFeature> store_{ProbeFeature::State{}, Dependencies::test(), main_};
};

TEST_F(ViewKitWidgets, APageRendersEveryChangeItShowsAndStopsFollowingWhenDestroyed) {
    // Held by pointer so that the test can destroy the page midway while the store lives on.
    auto page = std::make_unique<ProbePage>(store_);
    EXPECT_EQ(page->renders, 1);
    EXPECT_EQ(page->labelText(), "Show in File Manager 0");

    store_.send(ProbeFeature::Increment{});
    EXPECT_EQ(page->renders, 2);
    EXPECT_EQ(page->labelText(), "Show in File Manager 1");

    // The reducer changes ignoredChanges, which presentProbe leaves out. The new view model equals
    // the old one, and the count stays at 2.
    store_.send(ProbeFeature::TouchHidden{});
    EXPECT_EQ(page->renders, 2) << "a change the page does not show renders nothing";

    // Leaving the tab destroys the page; the feature's state lives on in the store.
    page.reset();
    // Sent while no page exists: a subscription left behind by the destroyed page would fire here.
    // The next page then starts from the stored count, 2, not from 0.
    store_.send(ProbeFeature::Increment{});
    auto again = std::make_unique<ProbePage>(store_);
    EXPECT_EQ(again->labelText(), "Show in File Manager 2");
}

TEST_F(ViewKitWidgets, TheAlertFollowsItsFlagAndToleratesItsDoubleDismissal) {
    ProbePage page(store_);
    page.show();
    EXPECT_FALSE(page.alert().isShown());

    store_.send(ProbeFeature::RaiseAlert{});
    ASSERT_TRUE(page.alert().isShown());
    EXPECT_EQ(page.alert().box()->text(), "Keyring Access");
    // A message quoting outside text never turns into markup or links.
    const auto* informative = page.alert().box()->findChild<QLabel*>("qt_msgbox_informativelabel");
    // The label is found by the object name Qt gives it inside a message box. If that name
    // changed, the test would stop here and not dereference null.
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);

    // The button sends the dismiss action and the closed presentation sends it again.
    page.alert().box()->buttons().front()->click();
    // The box goes away through the event loop, so the test waits for it before counting. Both
    // dismissals must have arrived by then.
    ASSERT_TRUE(spinUntil([&] { return page.alert().box() == nullptr; }));
    EXPECT_EQ(store_.state().dismissals, 2);
    EXPECT_FALSE(store_.state().showAlert);
    // Lets events still waiting run, so that an alert reopened late would be seen by the next
    // check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.alert().isShown()) << "the repeated dismissal does not bring it back";

    // Raised again, it shows again; a window close sends the action once.
    store_.send(ProbeFeature::RaiseAlert{});
    ASSERT_TRUE(page.alert().isShown());
    page.alert().box()->close();
    ASSERT_TRUE(spinUntil([&] { return page.alert().box() == nullptr; }));
    EXPECT_EQ(store_.state().dismissals, 3);

    // The flag cleared by the feature closes the alert without a dismissal of its own.
    store_.send(ProbeFeature::RaiseAlert{});
    ASSERT_TRUE(page.alert().isShown());
    store_.send(ProbeFeature::DismissAlert{});
    ASSERT_TRUE(spinUntil([&] { return page.alert().box() == nullptr; }));
    // Three dismissals so far and the one sent by hand make 4. If the closing box reported as
    // well, the count would be 5.
    EXPECT_EQ(store_.state().dismissals, 4);
    EXPECT_FALSE(store_.state().showAlert);
}

TEST_F(ViewKitWidgets, UnderReducedMotionTheHighlightShowsAtOnceWithoutBlinking) {
    ScopedReduceMotion motion(true);
    QWidget banner;
    banner.resize(300, 60);
    HighlightOutline outline(&banner);
    banner.show();
    // The first call only sets the starting state, which is shown without animation in any case.
    // The second is a real change, the one that would blink without reduced motion.
    outline.setHighlighted(false);
    outline.setHighlighted(true);
    EXPECT_FALSE(outline.isAnimating());
    EXPECT_EQ(outline.lineWidth(), HighlightOutline::highlightedWidth);
    outline.setHighlighted(false);
    EXPECT_FALSE(outline.isAnimating());
    EXPECT_EQ(outline.lineWidth(), 0.0);
}

TEST_F(ViewKitWidgets, TheHighlightBlinksThreeTimesAndStops) {
    QWidget banner;
    banner.resize(300, 60);
    HighlightOutline outline(&banner);
    banner.show();

    outline.setHighlighted(false);
    EXPECT_FALSE(outline.isAnimating()) << "the first state is shown as it is";
    EXPECT_EQ(outline.lineWidth(), 0.0);

    // Samples the width until the animation ends; counts the changes of direction.
    const auto run = [&](bool highlighted) {
        // Starts with the width before the change, so the first movement away from it counts as a
        // step.
        std::vector<double> widths{outline.lineWidth()};
        outline.setHighlighted(highlighted);
        EXPECT_TRUE(outline.isAnimating());
        EXPECT_TRUE(spinUntil([&] {
            widths.push_back(outline.lineWidth());
            return !outline.isAnimating();
        }));
        int reversals = 0;
        int direction = 0;
        double widest = 0.0;
        for (std::size_t k = 1; k < widths.size(); ++k) {
            widest = std::max(widest, widths[k]);
            const double step = widths[k] - widths[k - 1];
            // Steps within 1e-9 count as standing still, and direction keeps the last real
            // movement, so a pause is no reversal. Widths 0, 1.5, 3, 3, 1.5, 0, 1.5, 3 give the
            // signs + + 0 - - + +, which are 2 reversals.
            const int now = step > 1e-9 ? 1 : (step < -1e-9 ? -1 : 0);
            if (now != 0 && direction != 0 && now != direction) {
                ++reversals;
            }
            if (now != 0) {
                direction = now;
            }
        }
        EXPECT_EQ(reversals, 2) << "three legs, the middle one backwards";
        EXPECT_LE(widest, HighlightOutline::highlightedWidth);
        // Samples are taken whenever the event loop comes round and may miss the exact peak of 3,
        // so a width near it is enough.
        EXPECT_GT(widest, 2.5);
    };

    // The order matters: run expects an animation, so each call has to change the state the one
    // before it left. This one goes from off to on, the later one back to off.
    run(true);
    EXPECT_EQ(outline.lineWidth(), 3.0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(outline.isAnimating()) << "it stops after the third leg";

    run(false);
    EXPECT_EQ(outline.lineWidth(), 0.0);
    EXPECT_EQ(outline.geometry(), banner.rect()) << "the outline covers its target";
}

TEST_F(ViewKitWidgets, PickersReportOnlyTheUsersChoice) {
    std::vector<QString> chosen;
    SegmentedPicker segments;
    segments.onChoose = [&](const QString& value) { chosen.push_back(value); };
    segments.setSegments(
        {{"true", "Streaming", "waveform"_symbol}, {"false", "Standard", "doc.text"_symbol}});
    // Setting the selection from code must not call onChoose. Otherwise a page writing its state
    // into the picker would send that state back as if the user had chosen it.
    segments.setSelection("false");
    EXPECT_EQ(segments.selection(), "false");
    EXPECT_TRUE(chosen.empty());
    ASSERT_EQ(segments.buttons().size(), 2u);
    EXPECT_EQ(segments.buttons()[0]->text(), "Streaming");
    segments.buttons()[0]->click();
    EXPECT_EQ(chosen, std::vector<QString>{"true"});
    // No value clears the choice, so a segmented picker can stand with no button selected.
    segments.setSelection(std::nullopt);
    EXPECT_EQ(segments.selection(), std::nullopt);

    chosen.clear();
    MenuPicker menu;
    menu.onChoose = [&](const QString& value) { chosen.push_back(value); };
    menu.setOptions({{"en", "English"}, {"ja", "日本語"}});
    menu.setSelection("ja");
    EXPECT_EQ(menu.currentText(), "日本語");
    menu.setSelection("xx");
    EXPECT_EQ(menu.selection(), std::nullopt) << "a value that names no option selects none";
    // Index -1 is how a Qt combo box says that nothing is selected.
    EXPECT_EQ(menu.currentIndex(), -1);
    menu.setSelection("en");
    // Replacing the list could drop or shift the choice. It has to be found again by its value
    // "en", not merely by its position.
    menu.setOptions({{"en", "English"}, {"ja", "日本語"}, {"ko", "한국어"}});
    EXPECT_EQ(menu.selection(), "en") << "new options keep the selection";
    // Qt emits activated when the user picks an entry, not when code sets the index, so emitting
    // it stands in for a click. Index 2 is the third option, "ko".
    emit menu.activated(2);
    EXPECT_EQ(chosen, std::vector<QString>{"ko"});
}

// A microphone's name can be longer than the row: the box gives way and shortens the shown
// name, whose whole is then the tooltip; with room again, the name shows whole and the
// tooltip goes.
TEST_F(ViewKitWidgets, AMenuPickerTooNarrowForItsChoiceShortensItWithTheWholeInTheTooltip) {
    // The option the box paints from.
    struct Picker : MenuPicker {
        using MenuPicker::initStyleOption;
    };
    const QString name =
        QStringLiteral("Jabra Evolve2 85 Wireless Headset (USB Receiver) Analog Mono Microphone");
    QWidget row;
    auto* layout = makeOwned<QHBoxLayout>(&row);
    auto* picker = makeOwned<Picker>();
    layout->addWidget(picker);
    picker->setOptions({{"usb", name}, {"pci", "Built-in Audio"}});
    picker->setSelection("usb");
    // A precondition for what follows: the name must want more than 300 pixels, or a row 200 wide
    // might hold it and the shortening would never be tested.
    ASSERT_GT(picker->sizeHint().width(), 300);
    EXPECT_LT(picker->minimumSizeHint().width(), 150) << "the box may be narrower than its text";

    row.resize(200, 40);
    row.show();
    QStyleOptionComboBox option;
    // Fills in the option the style paints from, so the text shown can be read without examining
    // pixels. The stored option keeps the full name.
    picker->initStyleOption(&option);
    EXPECT_TRUE(option.currentText.endsWith(QStringLiteral("…")))
        << option.currentText.toStdString();
    EXPECT_EQ(picker->toolTip(), name);

    // The width is the picker's own wish plus 40 pixels, which leaves space for the margins the
    // row's layout adds around it.
    row.resize(picker->sizeHint().width() + 40, 40);
    QCoreApplication::processEvents();
    picker->initStyleOption(&option);
    EXPECT_EQ(option.currentText, name);
    EXPECT_EQ(picker->toolTip(), QString());

    // Set while the box has no tooltip of its own making. Choosing a short name afterwards would
    // reveal code that clears the tooltip whenever the text fits.
    picker->setToolTip(QStringLiteral("Choose the microphone"));
    picker->setSelection("pci");
    EXPECT_EQ(picker->toolTip(), QStringLiteral("Choose the microphone"))
        << "a tooltip the page set stays";
}

// Each kind of control the wheel changes, in a page too tall for its window (room to scroll
// both ways around it), and beside it in a window that does not scroll.
TEST_F(ViewKitWidgets, InAScrolledPageOnlyAFocusedControlTakesTheWheel) {
    struct Control {
        const char* name;
        // A factory and not a widget, because each row needs two separate controls, one inside the
        // scrolled page and one beside it.
        std::function<QWidget*()> make;  // at its middle value
        // The casts in these functions are unchecked, so a value function may only be given a
        // widget made by the same row.
        std::function<int(QWidget&)> value;
    };
    const std::vector<Control> controls{
        {"spin box",
         [] {
             auto* box = makeOwned<QSpinBox>();
             box->setRange(0, 10);
             box->setValue(5);
             return box;
         },
         [](QWidget& box) { return static_cast<QSpinBox&>(box).value(); }},
        {"menu picker",
         [] {
             auto* picker = makeOwned<MenuPicker>();
             picker->setOptions({{"a", "A"}, {"b", "B"}, {"c", "C"}});
             picker->setSelection("b");
             return picker;
         },
         [](QWidget& picker) { return static_cast<MenuPicker&>(picker).currentIndex(); }},
        {"slider",
         [] {
             auto* slider = makeOwned<QSlider>(Qt::Horizontal);
             slider->setRange(0, 10);
             slider->setValue(5);
             return slider;
         },
         [](QWidget& slider) { return static_cast<QSlider&>(slider).value(); }},
        {"tab bar",
         [] {
             auto* tabs = makeOwned<QTabBar>();
             for (const char* title : {"A", "B", "C"}) {
                 tabs->addTab(title);
             }
             tabs->setCurrentIndex(1);
             return tabs;
         },
         [](QWidget& tabs) { return static_cast<QTabBar&>(tabs).currentIndex(); }},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* row = makeOwned<QHBoxLayout>(&window);
        auto* page = makeOwned<QWidget>();
        row->addWidget(page);
        const auto [scroll, content, layout] = makeScrollColumn(page, 0);
        layout->addSpacing(400);
        QWidget* inPage = c.make();
        layout->addWidget(inPage);
        layout->addSpacing(400);
        QWidget* beside = c.make();
        row->addWidget(beside);
        window.resize(400, 200);
        window.show();
        window.activateWindow();
        // A widget has keyboard focus only while its window is active, so the hasFocus check and
        // the focused half of the test depend on this wait.
        ASSERT_TRUE(spinUntil([&] { return window.isActiveWindow(); }));
        // Brings the control into view from between the two 400 pixel gaps. The window is 200
        // high, so the page can still scroll further down from here.
        scroll->ensureWidgetVisible(inPage);
        const QScrollBar& bar = *scroll->verticalScrollBar();
        const int middle = c.value(*inPage);

        const int top = bar.value();
        testing::turnWheel(*inPage, inPage->rect().center(), -1);
        EXPECT_GT(bar.value(), top);
        EXPECT_EQ(c.value(*inPage), middle);
        // Qt's spin and combo boxes by default accept focus from the wheel. If the turn gave
        // focus, the next one would change the value while the user meant only to scroll.
        EXPECT_FALSE(inPage->hasFocus());

        inPage->setFocus(Qt::TabFocusReason);
        // Read again because the first turn has moved the bar; comparing with top would fail even
        // if the page now stands still.
        const int still = bar.value();
        testing::turnWheel(*inPage, inPage->rect().center(), -1);
        EXPECT_EQ(bar.value(), still);
        // Only a difference is asked for, since one turn lowers some controls and raises the index
        // of others. Starting from the middle value leaves room either way; at an end, a turn
        // might change nothing.
        EXPECT_NE(c.value(*inPage), middle);

        // Where no page scrolls, the wheel is the control's as Qt has it.
        testing::turnWheel(*beside, beside->rect().center(), -1);
        EXPECT_NE(c.value(*beside), middle);
    }
}

TEST_F(ViewKitWidgets, AWrappingLabelWrapsOnlyWhenNarrowerThanItsOneLine) {
    const struct {
        const char* text;
        QFont::Weight weight;
        const char* styleSheet;
    } cases[] = {
        {"Fast and accurate transcription in English", QFont::Normal, ""},
        // a pill: bold capitals inside padding
        {"IDÉAL POUR L'ANGLAIS", QFont::DemiBold, "QLabel { padding: 2px 6px; }"},
        {"BEST FOR CHINESE & ASIAN LANGUAGES", QFont::DemiBold, "QLabel { padding: 2px 6px; }"}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text);
        WrappingLabel label;
        QFont font = ViewKitStyle::caption2Font();
        font.setWeight(each.weight);
        label.setFont(font);
        label.setTextFormat(Qt::PlainText);
        label.setStyleSheet(each.styleSheet);
        label.setText(QString::fromUtf8(each.text));
        // Applies the style sheet now. Without it the label could be measured before its padding
        // counts.
        label.ensurePolished();
        // With the widest size Qt allows there is no reason to wrap, so this is the height of a
        // single line, padding included.
        const int oneLine = label.heightForWidth(QWIDGETSIZE_MAX);
        EXPECT_EQ(label.sizeHint().height(), oneLine);
        EXPECT_EQ(label.heightForWidth(label.sizeHint().width()), oneLine);
        // Four pixels less than the wished width must already wrap. Together with the line above,
        // this pins the size hint from both sides: wide enough for one line, and not much wider.
        EXPECT_GT(label.heightForWidth(label.sizeHint().width() - 4), oneLine);
    }
}

TEST_F(ViewKitWidgets, ASheetReportsTheUsersCloseOnceAndFollowsItsState) {
    int dismissed = 0;
    QWidget host;
    host.show();
    // The callback stands for the action a page would send. It does not change the state here, so
    // the test plays that part itself by calling render.
    SheetDialog sheet(&host, [&] { ++dismissed; });
    sheet.render(true);
    ASSERT_TRUE(sheet.isVisible());
    sheet.doneButton()->click();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(dismissed, 1);

    // Shown a second time to check that a sheet the user has closed can open again, and that the
    // earlier close does not count twice.
    sheet.render(true);
    sheet.render(false);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(dismissed, 1) << "closing because the state says so reports nothing";
}

// Section titles show the marks their letters carry above and below: accents on capitals
// ("Â", "À", "Ẩ", "Ệ"), Vietnamese dots below ("ạ", "ộ", "ậ"), the Thai vowels and sign below
// the line ("ุ", "ู", "ฺ") and the Devanagari ones ("ु", "ू", "ृ", "्"), which reach beyond the
// font's ascent and descent, some of them drawn from another font than the title's.
TEST_F(ViewKitWidgets, SectionTitlesShowTheMarksOfTheirLetters) {
    for (const char* title :
         {"Âm thanh", "À propos", "Ẩn chi tiết", "Änderungsprotokoll", "CHI TIẾT CHÉP LỜI",
          "HIỆU NĂNG", "Lịch sử", "Độ chính xác", "Cập nhật", "ปุ่มป้อนตามคำบอก", "ดูรายการ", "พฺรหฺม",
          "अनुमतियाँ", "दूरी", "स्मृति", "वाक्", "प्रतिलेखन विवरण"}) {
        FormSection section;
        section.setTitle(QString::fromUtf8(title));
        // The width is ample, but the height is just what the section asks for, so a size hint
        // that ignores the marks shows up as missing rows of ink.
        section.resize(400, section.sizeHint().height());
        section.show();
        auto* heading = section.findChild<QLabel*>();
        ASSERT_NE(heading, nullptr);
        const auto [shown, needed] = testing::inkShownAndNeeded(*heading);
        EXPECT_EQ(shown, needed) << title;
    }
}

// Every symbol name written in the screens ("name"_symbol) and every category icon has an
// entry, and the entry's own SVG draws.
TEST_F(ViewKitWidgets, TheSymbolTableCoversEveryNameTheScreensUse) {
    std::set<std::string> used;
    // The raw string needs its "re" delimiter because the pattern itself contains a parenthesis
    // followed by a quote, which would end a plain one early. The first group is the bare name:
    // "waveform"_symbol gives waveform.
    const std::regex literal(R"re("([^"\\]+)"_symbol)re");
    for (const auto& file : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(DICTOVA_SOURCE_DIR) / "src" / "ui")) {
        const auto extension = file.path().extension();
        if (extension != ".cpp" && extension != ".h") {
            continue;
        }
        std::ifstream in(file.path());
        std::stringstream text;
        text << in.rdbuf();
        // Kept in a named string because the regex iterators point into it, and it must outlive
        // the loop below.
        const std::string source = text.str();
        for (std::sregex_iterator match(source.begin(), source.end(), literal), end; match != end;
             ++match) {
            used.insert((*match)[1].str());
        }
    }
    // Category icons are looked up from data and not written as literals, so the search through
    // the sources cannot find them.
    for (const auto category : AppCategories::allCases()) {
        used.insert(std::string(AppCategories::iconName(category)));
    }
    EXPECT_FALSE(used.empty());
    for (const auto& name : used) {
        EXPECT_TRUE(SymbolIcons::entry(name).has_value()) << "no icon for \"" << name << "\"";
    }

    std::string previous;
    for (const auto& entry : SymbolIcons::table()) {
        // The comparison is strict, so two equal neighbours fail just as two in the wrong order
        // do. The empty start value comes before every non-empty name.
        EXPECT_LT(previous, std::string(entry.symbol)) << "the table is sorted, without repeats";
        previous = std::string(entry.symbol);
        EXPECT_FALSE(entry.themeName.empty()) << entry.symbol;
        const auto file = Resources::pathForResource(entry.fallback, "svg", "icons");
        ASSERT_TRUE(file.has_value()) << entry.fallback;
        EXPECT_TRUE(QSvgRenderer(QString::fromStdString(file->string())).isValid()) << *file;
        // A file can be valid SVG and still draw nothing, so the icon is painted as well and
        // searched for one pixel that is not fully transparent. Both loops end at the first one
        // found.
        const QImage drawn = SymbolIcons::fallbackPixmap(entry.symbol, 24, Qt::red).toImage();
        bool inked = false;
        for (int y = 0; y < drawn.height() && !inked; ++y) {
            for (int x = 0; x < drawn.width() && !inked; ++x) {
                inked = qAlpha(drawn.pixel(x, y)) > 0;
            }
        }
        EXPECT_TRUE(inked) << entry.symbol << " draws nothing";
    }
    EXPECT_FALSE(SymbolIcons::entry("no.such.symbol").has_value());
    EXPECT_TRUE(SymbolIcons::fallbackPixmap("no.such.symbol", 24).isNull());
}

// A settings-like feature: the whole record through one action, or one action per field.
struct RecordFeature {
    struct State {
        DictovaSettings settings;
        // Every whole record received, in order, so a test can check how many arrived and what was
        // in them.
        std::vector<DictovaSettings> bindings;
        std::vector<bool> toggles;
    };
    struct BindingAction {
        DictovaSettings settings;
    };
    struct ToggleSound {
        bool enabled;
    };
    using Action = std::variant<BindingAction, ToggleSound>;
    static Effect<Action> reduce(State& state, const Action& action, const Dependencies&) {
        if (const auto* binding = std::get_if<BindingAction>(&action)) {
            state.settings = binding->settings;
            state.bindings.push_back(binding->settings);
        } else {
            // Only logged; settings stays as it is. That keeps the two ways of writing apart,
            // since a toggle leaves no trace in settings or bindings.
            state.toggles.push_back(std::get<ToggleSound>(action).enabled);
        }
        return Effect<Action>::none();
    }
};

TEST_F(ViewKitWidgets, EachWayOfWritingASettingReachesOnlyItsOwnTarget) {
    DictovaSettings initial;
    initial.soundEffectsEnabled = true;
    initial.uiLanguage = "ja";
    Store<RecordFeature> store(RecordFeature::State{initial, {}, {}}, Dependencies::test(), main_);
    // A second, separate home for the same settings. A write that goes to the wrong place shows up
    // in the store or in here, but not in both.
    auto shared = Shared<DictovaSettings>::inMemory("viewkit-binding-settings", initial);

    // The binding reads the record through the first function, picks one field by its member
    // pointer, and wraps the changed record into an action with the last. Setting the field sends
    // a full copy of the current record with that field replaced.
    auto whole = recordBinding<RecordFeature, DictovaSettings>(
        store, [](const RecordFeature::State& state) { return state.settings; },
        &DictovaSettings::soundEffectsEnabled,
        [](DictovaSettings changed) { return RecordFeature::BindingAction{std::move(changed)}; });
    EXPECT_TRUE(whole.get());
    whole.set(false);
    DictovaSettings expected = initial;
    expected.soundEffectsEnabled = false;
    ASSERT_EQ(store.state().bindings.size(), 1u);
    EXPECT_EQ(store.state().bindings[0], expected) << "one field changed, the rest as it was";
    // The getter reads the store anew, so it sees the value that reduce has just stored.
    EXPECT_FALSE(whole.get());

    auto byAction = actionBinding<bool>(
        [&] { return store.state().settings.soundEffectsEnabled; },
        [&](const bool& enabled) { store.send(RecordFeature::ToggleSound{enabled}); });
    byAction.set(true);
    EXPECT_EQ(store.state().toggles, std::vector<bool>{true});
    EXPECT_EQ(store.state().bindings.size(), 1u) << "no record binding";

    auto direct = sharedBinding(shared, &DictovaSettings::uiLanguage);
    direct.set("ko");
    EXPECT_EQ(shared.get().uiLanguage, "ko");
    EXPECT_EQ(direct.get(), "ko");
    EXPECT_EQ(store.state().bindings.size(), 1u) << "a direct write sends nothing";
    EXPECT_EQ(store.state().toggles.size(), 1u);
}

class ViewKitLanguage : public ViewKitWidgets {
  protected:
    void SetUp() override {
        // The base class creates the application and sets English first. The tables are written
        // before the resource folder is switched, so the folder is complete once it is in use.
        ViewKitWidgets::SetUp();
        std::filesystem::create_directories(resources_.path() / "translations");
        // One usable entry and one whose value is a number. The ja table below is not valid JSON
        // at all, and other languages have no file.
        testing::writeFile(resources_.path() / "translations" / "de.json",
                           R"({"Show in Finder": "Im Dateimanager zeigen", "OK": 5})");
        testing::writeFile(resources_.path() / "translations" / "ja.json", "{ not json");
        Resources::setResourceFolderForTesting(resources_.path());
    }
    void TearDown() override {
        // The usual folder comes back before English is applied, so that call no longer looks in
        // the temporary one, which is destroyed with the fixture.
        Resources::setResourceFolderForTesting(std::nullopt);
        Localization::apply("en");
        ViewKitWidgets::TearDown();
    }

    testing::TemporaryFolder resources_;
};

TEST_F(ViewKitLanguage, SwitchingTheInterfaceLanguageRetranslatesEveryOpenWindow) {
    auto settings = Shared<DictovaSettings>::inMemory("viewkit-language-settings", [] {
        DictovaSettings value;
        value.uiLanguage = "en";
        return value;
    }());
    auto following = Localization::follow(settings);

    ProbePage first(store_);
    ProbePage second(store_);
    first.show();
    second.show();
    EXPECT_EQ(first.labelText(), "Show in File Manager 0");

    settings.withLock([](DictovaSettings& value) { value.uiLanguage = "de"; });
    // The manual executor holds work until it is asked to run it. Without this call, the changed
    // setting would not reach the interface and the wait below would run out.
    main_->runPending();
    ASSERT_TRUE(spinUntil([&] { return second.labelText() == "Im Dateimanager zeigen 0"; }));
    EXPECT_EQ(first.labelText(), "Im Dateimanager zeigen 0");
    EXPECT_EQ(Localization::currentLanguage(), "de");

    // A text the table lacks keeps its English key (in Linux wording); a value that is no
    // string is skipped.
    EXPECT_EQ(localized("Keychain Access"), "Keyring Access");
    EXPECT_EQ(localized("OK"), "OK");

    // A stored tag that names no interface language falls back to zh-Hant, which has no
    // table here: English texts again.
    settings.withLock([](DictovaSettings& value) { value.uiLanguage = "xx-unknown"; });
    main_->runPending();
    ASSERT_TRUE(spinUntil([&] { return first.labelText() == "Show in File Manager 0"; }));
    EXPECT_EQ(Localization::currentLanguage(), "zh-Hant");
}

TEST_F(ViewKitLanguage, AnUnreadableTableLeavesTheInterfaceInEnglish) {
    // Must exist before the first load, so that the message about the broken table is caught.
    LogCapture log(LogCapture::Output::silenced);
    EXPECT_TRUE(Localization::loadTable("ja").empty());
    EXPECT_TRUE(Localization::loadTable("ko").empty()) << "no table at all";
    // Two entries are in the file, but "OK" has the number 5 as its value and is dropped, which
    // leaves 1.
    EXPECT_EQ(Localization::loadTable("de").size(), 1u);
    Localization::apply("ja");
    EXPECT_EQ(localized("Show in Finder"), "Show in File Manager");
    EXPECT_TRUE(log.contains("Cannot read the ja interface texts"));

    struct Row {
        const char* stored;
        const char* effective;
    };
    // Tags are compared exactly, letter case included: "ja" is known, while "JA" falls back to
    // zh-Hant just as an empty setting does.
    for (const Row row : {Row{"ja", "ja"}, Row{"pt-BR", "pt-BR"}, Row{"", "zh-Hant"},
                          Row{"JA", "zh-Hant"}, Row{"zh-Hant", "zh-Hant"}}) {
        EXPECT_EQ(Localization::effectiveLanguage(row.stored), row.effective) << row.stored;
    }
}

// The tray menu speaks the desktop's language: the first of LANGUAGE (a list), LC_ALL,
// LC_MESSAGES and LANG that names one of the interface languages, else English; whatever the
// interface language is.
TEST_F(ViewKitLanguage, TheDesktopTextsFollowTheDesktopsLanguageNotTheInterfaces) {
    struct Row {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    };
    // The second row shows the search going on within one list: ru_RU names no interface language,
    // so fr_FR after it wins. In the third, LC_ALL beats LC_MESSAGES and LANG. Region and encoding
    // are dropped or mapped, so zh_TW.UTF-8 becomes zh-Hant. A null stands for a variable that is
    // not set.
    const std::vector<Row> rows{
        {"de_DE:fr_FR", "fr_FR.UTF-8", nullptr, "ja_JP.UTF-8", "de"},
        {"ru_RU:fr_FR", nullptr, nullptr, nullptr, "fr"},
        {nullptr, "ja_JP.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "ja"},
        {nullptr, nullptr, "pt_BR.UTF-8", "de_DE.UTF-8", "pt-BR"},
        {nullptr, nullptr, nullptr, "zh_TW.UTF-8", "zh-Hant"},
        {nullptr, nullptr, nullptr, "ru_RU.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "C", "en"},
        {nullptr, nullptr, nullptr, nullptr, "en"},
    };
    for (const Row& row : rows) {
        // Made inside the loop, so its destructor runs before the next row sets its four
        // variables.
        testing::ScopedEnvironment environment;
        environment.set("LANGUAGE", row.language);
        environment.set("LC_ALL", row.all);
        environment.set("LC_MESSAGES", row.messages);
        environment.set("LANG", row.lang);
        // Streaming a null character pointer is undefined, so variables without a value are
        // printed as "-".
        EXPECT_EQ(Localization::desktopLanguage(), row.expected)
            << (row.language ? row.language : "-") << " " << (row.all ? row.all : "-") << " "
            << (row.messages ? row.messages : "-") << " " << (row.lang ? row.lang : "-");
    }

    testing::ScopedEnvironment german({"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}, "de_DE.UTF-8");
    // The interface gets a language whose table cannot be read, while the desktop stays German. If
    // desktopText used the interface's table, it would return the English wording here.
    Localization::apply("ja");
    EXPECT_EQ(desktopText("Show in Finder"), "Im Dateimanager zeigen");
    EXPECT_EQ(desktopText("Keychain Access"), "Keyring Access") << "not in the table";
    EXPECT_EQ(localized("Show in Finder"), "Show in File Manager") << "the interface's table";
}

// Qt's own words (the standard buttons, the text fields' menu) come in the interface language
// from Qt's translations; the key names Qt writes in shortcuts come from our table, with
// Qt's Meta called Super.
TEST_F(ViewKitLanguage, QtsOwnTextsAndShortcutKeysFollowTheInterfaceLanguage) {
    // Written before fr is applied further down, so the table is there when the language is
    // switched.
    testing::writeFile(resources_.path() / "translations" / "fr.json",
                       R"({"Shift": "Maj", "Super": "Super", "Ctrl": "Ctrl"})");
    const auto qtText = [](const char* context, const char* text) {
        return QCoreApplication::translate(context, text).toStdString();
    };
    const auto shortcut = [](QKeyCombination keys) {
        // NativeText gives the translated key names. The portable form stays the same in every
        // language and would show nothing of the table.
        return QKeySequence(keys).toString(QKeySequence::NativeText).toStdString();
    };
    Localization::apply("en");
    EXPECT_EQ(qtText("QPlatformTheme", "Cancel"), "Cancel");
    EXPECT_EQ(shortcut(Qt::META | Qt::SHIFT | Qt::Key_V), "Super+Shift+V");

    Localization::apply("fr");
    EXPECT_EQ(qtText("QPlatformTheme", "Cancel"), "Annuler");
    EXPECT_EQ(qtText("QLineEdit", "&Copy"), "Cop&ier");
    // Shift becomes Maj from the table written above, and Meta is looked up as Super.
    EXPECT_EQ(shortcut(Qt::META | Qt::SHIFT | Qt::Key_V), "Super+Maj+V");
    EXPECT_EQ(shortcut(Qt::CTRL | Qt::Key_Q), "Ctrl+Q");

    Localization::apply("de");  // the table here lacks the key names: English ones, not Qt's
    EXPECT_EQ(qtText("QPlatformTheme", "Cancel"), "Abbrechen");
    // Qt's own German name for Ctrl is Strg, so the English name here shows that key names are not
    // taken from Qt's translations, although the Cancel button is.
    EXPECT_EQ(shortcut(Qt::META | Qt::CTRL | Qt::Key_V), "Super+Ctrl+V");
}

}  // namespace
}  // namespace dictova

// The Style tab: the custom prompt's writes straight into the settings, the category rows and
// their badges, the installed applications found through desktop entries, and the flow layout
// of the application chips.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <fstream>

#include "core/catalog/AIEnhancePrompts.h"
#include "platform/desktop/ApplicationIndex.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/settings/preferences/SettingsPageHarness.h"
#include "ui/style/FlowLayout.h"
#include "ui/style/StyleCategoryRow.h"
#include "ui/style/StyleTabView.h"

namespace dictova::testing {
namespace {

// Builds a StyleTabView over test settings and an application index, then drives its pickers,
// editor and rows and compares what they show with what the settings hold. The constructor writes
// the desktop entries first, because loadedIndex() scans that directory when a test asks for it.
// The fixture owns the index, so it outlives the view that a test body creates from it. Two
// further suites need no window: one checks when a prompt counts as custom, the other checks the
// row arithmetic of FlowLayout.
class StyleTab : public SettingsPageTest {
  protected:
    StyleTab() {
        std::filesystem::create_directories(applications);
        // Six messaging applications; Slack is also named by its window class, and one name
        // carries ".app" twice.
        entry("com.slack.Slack", "Slack", "StartupWMClass=slack\n");
        entry("com.discordapp.Discord", "Discord");
        // The chip for this entry reads "WeChat Desktop": both ".app" parts go, not just a
        // trailing one.
        entry("com.tencent.WeChat", "WeChat.app Desktop.app");
        entry("org.signal.Signal", "Signal");
        entry("im.riot.Riot", "Element");
        entry("org.zulip.Zulip", "Zulip");
    }

    // The id becomes the file name, and Icon is an absolute path, so no icon theme has to be
    // installed. The extra text is appended as it is and must bring its own newline. The stream is
    // a temporary, so the file is closed when the statement ends.
    void entry(const std::string& id, const std::string& name, const std::string& extra = "") {
        std::ofstream(applications / (id + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=true\nIcon="
            << (std::filesystem::path(DICTOVA_RESOURCES_DIR) / "icons" / "globe.svg").string()
            << "\n"
            << extra;
    }

    // Loading finishes through the main loop, so this waits until the index reports it is loaded.
    // A second call replaces the index and leaves the earlier reference dangling, so call it once
    // per test.
    desktop::ApplicationIndex& loadedIndex() {
        index = std::make_unique<desktop::ApplicationIndex>(
            std::vector<std::filesystem::path>{applications}, main);
        EXPECT_TRUE(settleUntil([&] { return index->isLoaded(); }));
        return *index;
    }

    std::string stored(AppCategory category) const {
        const auto prompts = settings().aiEnhanceCategoryPrompts;
        const auto found = prompts.find(std::string(rawValue(category)));
        return found == prompts.end() ? "<none>" : found->second;
    }

    std::filesystem::path applications = home.root() / "apps" / "applications";
    std::unique_ptr<desktop::ApplicationIndex> index;
};

TEST_F(StyleTab, FreshSettingsShowDefaultsWithMessagingSelectedAndTheBanner) {
    StyleTabView view(makeStore(), loadedIndex());
    // An assertion, because the loop and later tests index into these rows.
    ASSERT_EQ(view.categoryRows().size(), 7u);
    for (std::size_t i = 0; i < view.categoryRows().size(); ++i) {
        SCOPED_TRACE(i);
        const auto* row = view.categoryRows()[i];
        EXPECT_EQ(row->badgeText(), "Default");
        EXPECT_EQ(row->isSelected(), i == 0);
        EXPECT_EQ(row->showsChevron(), i == 0);
    }
    EXPECT_EQ(view.selectedCategory(), AppCategory::messaging);
    EXPECT_EQ(view.modePicker().selection(), QString("false"));
    EXPECT_EQ(view.preview().text().toStdString(),
              *AIEnhancePrompts::categoryFormatInstructions(AppCategory::messaging));
    // isVisibleTo() asks whether the banner would show if the view did, so the view itself never
    // has to be shown.
    EXPECT_TRUE(view.banner().isVisibleTo(&view));

    setSettings([](DictovaSettings& s) { s.aiEnhanceEnabled = true; });
    EXPECT_FALSE(view.banner().isVisibleTo(&view));
}

TEST_F(StyleTab, CustomPromptWritesGoStraightIntoTheSettingsWithoutAnAction) {
    StyleTabView view(makeStore(), loadedIndex());
    view.selectCategory(AppCategory::email);
    const std::string format = *AIEnhancePrompts::categoryFormatInstructions(AppCategory::email);
    struct Step {
        const char* name;
        std::function<void()> act;
        std::string stored;
        bool custom;
    };
    // The steps share one view and run in order, each starting from what the last one left. Custom
    // seeds the setting with the built-in format; the edit is stored untrimmed; blank text stays
    // stored but counts as Default; choosing Custom again replaces that blank with the format;
    // Reset erases the key.
    const std::vector<Step> steps = {
        {"Custom", [&] { view.modePicker().onChoose("true"); }, format, true},
        {"edit", [&] { view.editor().setPlainText("  Keep it short.  "); }, "  Keep it short.  ",
         true},
        {"blank", [&] { view.editor().setPlainText(" \n\t"); }, " \n\t", false},
        {"Custom again", [&] { view.modePicker().onChoose("true"); }, format, true},
        {"Reset", [&] { view.resetButton().click(); }, "<none>", false},
        {"Custom, then Default",
         [&] {
             view.modePicker().onChoose("true");
             // Lets the first choice take effect, so Default has a stored prompt to remove.
             settle();
             view.modePicker().onChoose("false");
         },
         "<none>", false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        settle();
        EXPECT_EQ(stored(AppCategory::email), step.stored);
        EXPECT_EQ(view.editorBox().isVisibleTo(&view), step.custom);
        EXPECT_EQ(view.preview().isVisibleTo(&view), !step.custom);
        EXPECT_EQ(view.categoryRows()[1]->badgeText(), step.custom ? "Custom" : "Default");
        EXPECT_EQ(view.modePicker().selection(), QString(step.custom ? "true" : "false"));
        // The editor is compared only while it is the visible half; otherwise the preview stands
        // in its place.
        if (step.custom) {
            EXPECT_EQ(view.editor().toPlainText().toStdString(), step.stored);
        }
    }
    // Writing the email prompt must not create a key for another category.
    EXPECT_EQ(stored(AppCategory::messaging), "<none>");
    // Direct writes under the lock: no action, so nothing tells the application.
    EXPECT_TRUE(log.actions.empty());
    // A post could arrive late, so the loop runs for a while before its absence is checked.
    main->runFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(log.contains("post(UpdateAppMode)"));
}

// The page calls a prompt custom exactly when dictation uses it: both trim the same Unicode
// whitespace, so a prompt of ideographic or no-break spaces is blank in both places.
TEST(StyleTabPrompt, CustomWhenAndOnlyWhenTheEnhancementUsesIt) {
    const struct {
        const char* prompt;
        bool custom;
    } rows[] = {
        {"  Keep it short.  ", true},
        {"\u3000Keep it short.\u00a0", true},
        {"", false},
        {" \n\t\r", false},
        {"\u3000\u3000", false},
        {"\u00a0\u202f\u2009", false},
        {"\u2028\u2029\u0085\n", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.prompt);
        DictovaSettings settings;
        settings.aiEnhanceCategoryPrompts["email"] = row.prompt;
        EXPECT_EQ(isCustomPrompt(settings, AppCategory::email), row.custom);
        // A prompt counts as used when passing it changes the system prompt. Blank text must give
        // the same result as passing no prompt at all.
        EXPECT_EQ(AIEnhancePrompts::systemPrompt(std::nullopt, AppCategory::email, row.prompt) !=
                      AIEnhancePrompts::systemPrompt(std::nullopt, AppCategory::email),
                  row.custom);
    }
}

TEST_F(StyleTab, InstalledApplicationsGiveFiveIconsAndEveryChip) {
    StyleTabView view(makeStore(), loadedIndex());
    // Six messaging applications are installed, but the row stops at five icons; the chips below
    // list all six.
    EXPECT_EQ(view.categoryRows()[0]->iconCount(), 5);
    const auto chips = view.appChips();
    QStringList names;
    for (QWidget* chip : chips) {
        // Finds the label by its object name, so renaming that object breaks this lookup with a
        // null pointer.
        names << chip->findChild<QLabel*>("name")->text();
    }
    // The order differs from the one the entries were written in: WeChat was written third and
    // comes fifth. "Element" shows that the label comes from the Name key, not from the id
    // im.riot.Riot.
    EXPECT_EQ(names,
              (QStringList{"Slack", "Discord", "Signal", "Element", "WeChat Desktop", "Zulip"}));
    EXPECT_FALSE(view.noAppsLabel().isVisibleTo(&view));

    // A category with nothing installed.
    EXPECT_EQ(view.categoryRows()[1]->iconCount(), 0);
    view.selectCategory(AppCategory::email);
    EXPECT_TRUE(view.appChips().empty());
    EXPECT_TRUE(view.noAppsLabel().isVisibleTo(&view));
    EXPECT_EQ(view.noAppsLabel().text(), "No supported apps installed for this category.");
    EXPECT_TRUE(view.categoryRows()[1]->isSelected());
    EXPECT_FALSE(view.categoryRows()[0]->showsChevron());
}

TEST(StyleTabFlowLayout, RowsBreakWhenTheNextItemDoesNotFit) {
    struct Case {
        const char* name;
        std::vector<QSize> sizes;
        // No value means unlimited width: everything stays on one row and the reported width is 0.
        std::optional<int> width;
        std::vector<std::vector<int>> rows;
        QSize size;
    };
    // With a spacing of 8, 40 + 8 + 40 = 88 fits in 100, but another 8 + 30 makes 126, so the
    // third item wraps; the height is 14 + 8 + 12 = 34. An item wider than the limit still gets a
    // row of its own, and 46 + 8 + 46 = 100 still fits. No items give one empty row of height 0.
    const std::vector<Case> cases = {
        {"two then one", {{40, 10}, {40, 14}, {30, 12}}, 100, {{0, 1}, {2}}, {100, 14 + 8 + 12}},
        {"open width", {{40, 10}, {40, 14}, {30, 12}}, std::nullopt, {{0, 1, 2}}, {0, 14}},
        {"too wide alone", {{150, 10}, {20, 10}}, 100, {{0}, {1}}, {100, 28}},
        {"exact fit", {{46, 10}, {46, 10}}, 100, {{0, 1}}, {100, 10}},
        {"nothing", {}, 100, {{}}, {100, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto arrangement = FlowLayout::arrange(c.sizes, c.width, 8);
        EXPECT_EQ(arrangement.rows, c.rows);
        EXPECT_EQ(arrangement.size, c.size);
    }
}

}  // namespace
}  // namespace dictova::testing

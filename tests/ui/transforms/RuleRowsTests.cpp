// The rule rows of the Transforms page: adding, editing and deleting through the rows, and
// rows that keep their own rules when others come and go, even an edit that arrives after its
// rule was deleted.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "ui/settings/preferences/SettingsPageHarness.h"
#include "ui/transforms/RemappingRow.h"
#include "ui/transforms/RemovalRow.h"
#include "ui/transforms/WordRemappingsView.h"

namespace dictova::testing {
namespace {

using Feature = SettingsFeature;

Uuid id(std::uint8_t n) {
    Uuid value;
    value.bytes[15] = n;
    return value;
}

void type(QLineEdit& field, const QString& text) {
    field.setText(text);
    emit field.textEdited(text);
}

class RuleRows : public SettingsPageTest {
  protected:
    void SetUp() override {
        setSettings([](DictovaSettings& s) {
            s.wordRemovals = {{id(1), true, "um"}, {id(2), true, "uh"}, {id(3), false, "er"}};
            s.wordRemappings = {{id(4), true, "gonna", "going to"}};
        });
    }
    std::vector<std::string> patterns() const {
        std::vector<std::string> result;
        for (const auto& rule : settings().wordRemovals) {
            result.push_back(rule.pattern);
        }
        return result;
    }
};

TEST_F(RuleRows, RowsEditTheirOwnRuleThroughTheSettingsBinding) {
    WordRemappingsView view(makeStore());
    auto rows = view.removalRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->patternField().text(), "um");
    EXPECT_FALSE(rows[2]->enabledBox().isChecked());

    type(rows[1]->patternField(), "uhh+");
    EXPECT_EQ(patterns(), (std::vector<std::string>{"um", "uhh+", "er"}));
    // Clearing the box keeps the text; ticking it again brings the rule back unchanged.
    rows[1]->enabledBox().click();
    EXPECT_FALSE(settings().wordRemovals[1].isEnabled);
    EXPECT_EQ(settings().wordRemovals[1].pattern, "uhh+");
    rows[1]->enabledBox().click();
    EXPECT_EQ(settings().wordRemovals[1], (WordRemoval{id(2), true, "uhh+"}));
    EXPECT_EQ(boundFields(), std::vector<std::string>(3, "dictovaSettings.wordRemovals"));

    auto remapRows = view.remappingRows();
    ASSERT_EQ(remapRows.size(), 1u);
    type(remapRows[0]->replacementField(), "going\\tto");
    EXPECT_EQ(settings().wordRemappings[0], (WordRemapping{id(4), true, "gonna", "going\\tto"}));
    // Typing kept the row (and so its focus and cursor).
    EXPECT_EQ(view.remappingRows()[0], remapRows[0]);
}

TEST_F(RuleRows, AddAppendsAnEnabledEmptyRuleWithItsPlaceholders) {
    WordRemappingsView view(makeStore());
    view.addRemovalButton().click();
    view.addRemappingButton().click();
    ASSERT_EQ(settings().wordRemovals.size(), 4u);
    const WordRemoval& added = settings().wordRemovals.back();
    EXPECT_TRUE(added.isEnabled);
    EXPECT_TRUE(added.pattern.empty());
    ASSERT_EQ(view.removalRows().size(), 4u);
    RemovalRow& row = *view.removalRows().back();
    EXPECT_TRUE(row.enabledBox().isChecked());
    EXPECT_TRUE(row.patternField().text().isEmpty());
    EXPECT_EQ(row.patternField().placeholderText(), "Regex Pattern");
    RemappingRow& remapRow = *view.remappingRows().back();
    EXPECT_EQ(remapRow.matchField().placeholderText(), "Match");
    EXPECT_EQ(remapRow.replacementField().placeholderText(), "Replace");
    EXPECT_TRUE(remapRow.enabledBox().isChecked());
}

TEST_F(RuleRows, DeletingARowRemovesExactlyItsRuleAndTheOthersKeepTheirs) {
    WordRemappingsView view(makeStore());
    RemovalRow* first = view.removalRows()[0];
    RemovalRow* last = view.removalRows()[2];
    view.removalRows()[1]->deleteButton().click();
    EXPECT_EQ(sent<Feature::RemoveWordRemoval>(), std::vector{Feature::RemoveWordRemoval{id(2)}});
    EXPECT_EQ(patterns(), (std::vector<std::string>{"um", "er"}));
    ASSERT_EQ(view.removalRows(), (std::vector<RemovalRow*>{first, last}));
    // The row that moved up still edits its own rule.
    type(last->patternField(), "err");
    EXPECT_EQ(settings().wordRemovals[1], (WordRemoval{id(3), false, "err"}));
    EXPECT_EQ(settings().wordRemovals[0], (WordRemoval{id(1), true, "um"}));
}

TEST_F(RuleRows, AnEditThatArrivesAfterItsRuleWasDeletedIsDropped) {
    WordRemappingsView view(makeStore());
    auto middle = view.removalBinding(id(2));
    auto remap = view.remappingBinding(id(4));
    // Deleted from elsewhere while the edit was on its way.
    host->send(SettingsHost::Settings{Feature::RemoveWordRemoval{id(2)}});
    host->send(SettingsHost::Settings{Feature::RemoveWordRemapping{id(4)}});
    const auto before = settings();
    const std::size_t actions = log.actions.size();

    middle.set({id(2), true, "late edit"});
    remap.set({id(4), true, "late", "edit"});
    EXPECT_EQ(log.actions.size(), actions);
    EXPECT_EQ(settings().wordRemovals, before.wordRemovals);
    EXPECT_EQ(settings().wordRemappings, before.wordRemappings);
    // What the gone rule's binding still reads is its last known value, never a neighbour.
    EXPECT_EQ(middle.get().id, id(2));
}

TEST_F(RuleRows, TogglesStayAsWideAsTheirHeadingAfterALanguageChange) {
    // The "On" headings of both groups.
    auto headings = [](const WordRemappingsView& view) {
        std::vector<QLabel*> found;
        for (QLabel* label : view.findChildren<QLabel*>()) {
            if (label->text() == localized("On")) {
                found.push_back(label);
            }
        }
        return found;
    };
    auto expectAligned = [&](const WordRemappingsView& view) {
        const auto found = headings(view);
        ASSERT_EQ(found.size(), 2u);
        for (const QLabel* heading : found) {
            for (const RemovalRow* row : view.removalRows()) {
                EXPECT_EQ(row->enabledBox().width(), heading->width());
            }
            for (const RemappingRow* row : view.remappingRows()) {
                EXPECT_EQ(row->enabledBox().width(), heading->width());
            }
        }
    };
    for (const char* language : {"fr", "es"}) {
        SCOPED_TRACE(language);
        Localization::apply("en");
        WordRemappingsView view(makeStore());
        view.show();
        expectAligned(view);
        const int englishWidth = headings(view).at(0)->width();

        Localization::apply(language);
        ASSERT_NE(localized("On"), "On");
        // The page renders again when the language change reaches it.
        ASSERT_TRUE(settleUntil([&] { return headings(view).size() == 2; }));
        // The heading is wider than the English one, so a row left at its first width shows.
        EXPECT_GT(headings(view).at(0)->width(), englishWidth);
        expectAligned(view);
    }
}

}  // namespace
}  // namespace dictova::testing

// The About tab and the changelog sheet: the version text, the update check and links handed to
// the application, the sheet that opens and closes again, and the changelog document read from
// the resources (missing, not UTF-8, empty, normal).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "core/files/Resources.h"
#include "support/OffscreenApplication.h"
#include "support/TemporaryFolder.h"
#include "support/TestHome.h"
#include "ui/about/AboutView.h"
#include "ui/about/ChangelogView.h"
#include "ui/common/Localization.h"
#include "ui/common/Markdown.h"
#include "ui/common/SheetDialog.h"
#include "ui/common/SymbolIcons.h"

namespace dictova::testing {
namespace {

// Points the resource lookup at a fresh, empty folder, so a test has a changelog only if it writes
// one.
class AboutTest : public ::testing::Test {
  protected:
    AboutTest() {
        // The application comes first because widgets need one. English is applied because the
        // tests compare literal English labels.
        offscreenApplication();
        SymbolIcons::setThemeIconsEnabled(false);
        Localization::apply("en");
        Resources::setResourceFolderForTesting(home.root());
    }
    // The override outlives a single test, so it is cleared here; this body runs before home is
    // destroyed and its folder removed.
    ~AboutTest() override { Resources::setResourceFolderForTesting(std::nullopt); }

    void writeChangelog(const std::string& bytes) {
        TestHome::write(home.root() / "changelog.md", bytes);
    }

    TestHome home;
};

// Names the test suite. Inside this namespace it hides the widget of the same name, which is why
// the tests write dictova::AboutView in full.
class AboutView : public AboutTest {};

TEST_F(AboutView, VersionIsShownAsBuiltOrUnknown) {
    for (const auto& [version, shown] :
         std::vector<std::pair<std::string, const char*>>{{"0.1.0", "0.1.0"}, {"", "Unknown"}}) {
        dictova::AboutView view(version, {}, {});
        EXPECT_EQ(view.versionLabel().text(), shown);
    }
}

TEST_F(AboutView, UpdateCheckAndLinksGoToTheApplication) {
    int checks = 0;
    QStringList opened;
    // Both callbacks only record, so clicking a link opens nothing. click() runs its handlers
    // before it returns, so the results can be checked straight away.
    dictova::AboutView view(
        "0.1.0", [&] { ++checks; }, [&](const QString& url) { opened << url; });
    view.checkForUpdatesButton().click();
    view.checkForUpdatesButton().click();
    EXPECT_EQ(checks, 2);
    // Two clicks gave two checks, and the button must still be usable after them.
    EXPECT_TRUE(view.checkForUpdatesButton().isEnabled());

    ASSERT_EQ(view.linkButtons().size(), 5u);
    QStringList titles;
    for (QPushButton* button : view.linkButtons()) {
        titles << button->text();
        button->click();
    }
    EXPECT_EQ(titles, (QStringList{"Official Website", "Official Website (English)", "Roadmap",
                                   "Developer", "Contact"}));
    // The size is asserted, not just expected, because the next lines index up to 4.
    ASSERT_EQ(opened.size(), 5);
    // The English site must be the first address with "en/" appended, which ties the two links
    // together without spelling either out.
    EXPECT_EQ(opened[1], opened[0] + "en/");
    EXPECT_TRUE(opened[4].startsWith("mailto:"));
}

TEST_F(AboutView, ChangelogSheetOpensClosesAndOpensAgain) {
    writeChangelog("## 0.1.0\n\n- First release\n");
    dictova::AboutView view("0.1.0", {}, {});
    view.show();
    EXPECT_FALSE(view.isShowingChangelog());
    view.showChangelogButton().click();
    ASSERT_TRUE(view.isShowingChangelog());
    // A null sheet has to end the test here, since the next line dereferences it.
    ASSERT_NE(view.changelogSheet(), nullptr);
    EXPECT_TRUE(view.changelogSheet()->isVisible());
    EXPECT_FALSE(view.changelog()->showsFailure());

    view.changelog()->closeButton().click();
    EXPECT_FALSE(view.isShowingChangelog());
    EXPECT_FALSE(view.changelogSheet()->isVisible());

    // A changed document is read again when the sheet comes back.
    std::filesystem::remove(home.root() / "changelog.md");
    // The file is gone now, so showsFailure() turning from false to true proves that opening the
    // sheet loads the document anew.
    view.showChangelogButton().click();
    EXPECT_TRUE(view.isShowingChangelog());
    EXPECT_TRUE(view.changelogSheet()->isVisible());
    EXPECT_TRUE(view.changelog()->showsFailure());

    // Closed another way (Escape, the window's close button).
    view.changelogSheet()->reject();
    EXPECT_FALSE(view.isShowingChangelog());
}

// Shares the fixture and, like the suite above, hides the widget's name, so the view below is
// qualified.
class ChangelogView : public AboutTest {};

TEST_F(ChangelogView, ShowsTheDocumentOrTheFailureText) {
    struct Case {
        const char* name;
        std::optional<std::string> bytes;  // none: no resource
        bool fails;
    };
    // In the second case 0xE9 opens a multi-byte sequence but a space follows it, and 0xFF never
    // occurs in UTF-8. The empty case must succeed: a file with no content is a valid document,
    // unlike a file that is absent.
    for (const Case& c : {Case{"missing", std::nullopt, true},
                          Case{"not UTF-8", std::string("## 1.0.0\n\n- caf\xE9 \xFF\n"), true},
                          Case{"empty", std::string(), false},
                          Case{"normal", std::string("## 1.2.0\n\n- **Faster** start\n"), false}}) {
        SCOPED_TRACE(c.name);
        // Clears the file left by the previous case; removing one that does not exist, as in the
        // first case, is not an error.
        std::filesystem::remove(home.root() / "changelog.md");
        if (c.bytes) {
            writeChangelog(*c.bytes);
        }
        // The loader is checked on its own first, then through the view, which must reach the same
        // verdict.
        EXPECT_EQ(loadChangelog().has_value(), !c.fails);
        int closes = 0;
        dictova::ChangelogView view([&] { ++closes; });
        EXPECT_EQ(view.showsFailure(), c.fails);
        // The document is hidden exactly when loading fails. The failure label holds its text in
        // every case, so that check needs no condition.
        EXPECT_EQ(view.document().isHidden(), c.fails);
        EXPECT_EQ(view.failure().text(), "Changelog could not be loaded.");
        if (!c.fails) {
            // Compares the Markdown source, not the rendered text, so the bytes must come through
            // unchanged.
            EXPECT_EQ(view.document().markdown(), *c.bytes);
        }
        view.closeButton().click();
        EXPECT_EQ(closes, 1);
    }
}

}  // namespace
}  // namespace dictova::testing

// Renders every registered page with Qt's offscreen platform into the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>

#include <filesystem>

#include "support/OffscreenApplication.h"
#include "ui/common/Localization.h"
#include "ui/common/SymbolIcons.h"
#include "ui/gallery/Gallery.h"

namespace dictova::gallery {
namespace {

// Each registered page becomes one test, its parameter an index into pages(). SetUp readies the
// application, turns theme icons off and applies the gallery language before a page is made. The
// test then shows the page, grabs its subject and saves the picture under the page's name.
class Gallery : public ::testing::TestWithParam<std::size_t> {
  protected:
    void SetUp() override {
        testing::offscreenApplication();
        SymbolIcons::setThemeIconsEnabled(false);
        Localization::apply(galleryLanguage());
    }
};

std::filesystem::path pictureFolder() {
    const std::string language = galleryLanguage();
    return std::filesystem::path(DICTOVA_SCREENSHOT_DIR) /
           (language == "en" ? std::string("gallery") : "gallery-" + language);
}

TEST_P(Gallery, Renders) {
    const Page& page = pages().at(GetParam());
    ScopedMainExecutor main(galleryMain());
    const ShownPage shown = showPage(page);
    ASSERT_NE(shown.widget, nullptr);
    ASSERT_NE(shown.subject, nullptr);
    const QPixmap picture = shown.subject->grab();
    ASSERT_FALSE(picture.isNull());
    const auto folder = pictureFolder();
    std::filesystem::create_directories(folder);
    const auto file = folder / (page.name + ".png");
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string()))) << file;
    // Work the page queued runs while its widget is still alive, and does not linger in the
    // executor all pages share.
    galleryMain()->runPending();
}

// GoogleTest evaluates this range when it is initialised in main, after static registrations in
// other source files have filled pages().
INSTANTIATE_TEST_SUITE_P(Pages, Gallery, ::testing::Range<std::size_t>(0, pages().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return pages().at(info.param).name;
                         });

}  // namespace
}  // namespace dictova::gallery

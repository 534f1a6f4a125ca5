// Renders every registered page with Qt's offscreen platform into the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QVBoxLayout>

#include <filesystem>

#include "support/OffscreenApplication.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/gallery/Gallery.h"

namespace dictova::gallery {

std::vector<Page>& pages() {
    static std::vector<Page> registered;
    return registered;
}

std::shared_ptr<ManualMainExecutor> galleryMain() {
    static auto executor = std::make_shared<ManualMainExecutor>();
    return executor;
}

std::unique_ptr<QWidget> padded(QWidget* content, int margin) {
    auto frame = std::make_unique<QWidget>();
    auto* layout = makeOwned<QVBoxLayout>(frame.get());
    layout->setContentsMargins(margin, margin, margin, margin);
    content->setParent(frame.get());
    layout->addWidget(content);
    layout->addStretch(1);
    return frame;
}

namespace {

class Gallery : public ::testing::TestWithParam<std::size_t> {
  protected:
    void SetUp() override {
        testing::offscreenApplication();
        SymbolIcons::setThemeIconsEnabled(false);
        Localization::apply("en");
    }
};

TEST_P(Gallery, Renders) {
    const Page& page = pages().at(GetParam());
    ScopedMainExecutor main(galleryMain());
    auto widget = page.make();
    ASSERT_NE(widget, nullptr);
    if (page.size.isValid()) {
        widget->resize(page.size);
    } else {
        widget->adjustSize();
    }
    widget->show();
    QCoreApplication::processEvents();
    QWidget* subject = page.subject ? page.subject(*widget) : widget.get();
    ASSERT_NE(subject, nullptr);
    QCoreApplication::processEvents();
    const QPixmap picture = subject->grab();
    ASSERT_FALSE(picture.isNull());
    const auto folder = std::filesystem::path(DICTOVA_SCREENSHOT_DIR) / "gallery";
    std::filesystem::create_directories(folder);
    const auto file = folder / (page.name + ".png");
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string()))) << file;
    galleryMain()->runPending();
}

INSTANTIATE_TEST_SUITE_P(Pages, Gallery, ::testing::Range<std::size_t>(0, pages().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return pages().at(info.param).name;
                         });

}  // namespace
}  // namespace dictova::gallery

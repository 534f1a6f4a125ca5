// What every use of the gallery shares: the registered pages, their store executor, and how
// a page is made and shown before it is photographed or read.
#include "ui/gallery/Gallery.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <cstdlib>

#include "ui/common/Owned.h"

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

std::string galleryLanguage() {
    const char* language = std::getenv("DICTOVA_GALLERY_LANGUAGE");
    return language != nullptr && *language != '\0' ? language : "en";
}

ShownPage showPage(const Page& page) {
    ShownPage shown;
    shown.widget = page.make();
    if (!shown.widget) {
        return shown;
    }
    if (page.size.isValid()) {
        shown.widget->resize(page.size);
    } else {
        shown.widget->adjustSize();
    }
    shown.widget->show();
    QCoreApplication::processEvents();
    shown.subject = page.subject ? page.subject(*shown.widget) : shown.widget.get();
    QCoreApplication::processEvents();
    return shown;
}

}  // namespace dictova::gallery

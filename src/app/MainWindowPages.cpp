#include "app/MainWindowPages.h"

#include "ui/home/HomeTab.h"

namespace dictova {

std::array<MainWindow::PageFactory, 6> mainWindowPages() {
    std::array<MainWindow::PageFactory, 6> pages{};
    // Tabs without a factory show their title over an empty page.
    pages[static_cast<std::size_t>(AppFeature::ActiveTab::home)] = &makeHomeTab;
    return pages;
}

}  // namespace dictova

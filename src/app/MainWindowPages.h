// The pages of the main window's tabs, as the application builds them: each factory makes its
// tab's page over the root store when the tab is shown.
#pragma once

#include <array>
#include <functional>

#include "ui/app/MainWindow.h"

namespace dictova {

struct MainWindowServices {
    // A check for updates the user asked for.
    std::function<void()> checkForUpdates;
    // The system speech recogniser is built in and has a language pack to offer.
    bool systemModeOffered = false;
};

std::array<MainWindow::PageFactory, 6> mainWindowPages(MainWindowServices services);

}  // namespace dictova

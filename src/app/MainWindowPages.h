// The page each tab of the main window shows, in sidebar order.
#pragma once

#include <array>

#include "ui/app/MainWindow.h"

namespace dictova {

std::array<MainWindow::PageFactory, 6> mainWindowPages();

}  // namespace dictova

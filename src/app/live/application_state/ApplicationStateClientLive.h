#pragma once

#include "clients/application_state/ApplicationStateClient.h"

namespace dictova {

// Qt's application state: active while one of our windows has the focus. Made on the main
// thread once the QGuiApplication exists (before that it stays false); safe to ask from any
// thread.
ApplicationStateClient liveApplicationStateClient();

}  // namespace dictova

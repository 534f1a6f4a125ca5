#pragma once

#include "clients/application_state/ApplicationStateClient.h"

namespace dictova {

// Qt's application state: active while one of our windows has the focus. False before a
// QGuiApplication exists.
ApplicationStateClient liveApplicationStateClient();

}  // namespace dictova

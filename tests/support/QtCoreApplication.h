#pragma once

namespace dictova::testing {

// Makes sure a QCoreApplication exists, for code that runs Qt event loops on threads of its
// own (the WebSocket transport). Call from the test program's main thread, e.g. in
// SetUpTestSuite; the application lives until the program ends.
void ensureQtCoreApplication();

}  // namespace dictova::testing

#include "support/QtCoreApplication.h"

#include <QCoreApplication>

#include <memory>

namespace dictova::testing {

void ensureQtCoreApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    static int argc = 1;
    static char name[] = "dictova-tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own globals are already gone and ~QCoreApplication
    // would crash; the process ends with it anyway.
    static QCoreApplication* application = std::make_unique<QCoreApplication>(argc, argv).release();
    (void)application;
}

}  // namespace dictova::testing

/*
 * Returns the version text the build supplies through DICTOVA_VERSION.
 */
#include "core/files/AppVersion.h"

namespace dictova {

std::string_view appVersion() {
    return DICTOVA_VERSION;
}

}  // namespace dictova

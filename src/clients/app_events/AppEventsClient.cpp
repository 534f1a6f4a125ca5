/*
 * Gives each application event a fixed text name through a switch over the enum's two values.
 */
#include "clients/app_events/AppEventsClient.h"

namespace dictova {

std::string_view notificationName(AppEvent event) {
    switch (event) {
        case AppEvent::updateAppMode:
            return "UpdateAppMode";
        case AppEvent::onboardingCompleted:
            return "OnboardingCompleted";
    }
    return "";
}

}  // namespace dictova

/*
 * Starts firefox-esr with a profile and a home inside a temporary folder, apart from those of the
 * person running the tests. The constructor writes the preferences before the launch and returns
 * without waiting for a window, so focus() can fail at first and has to be tried again until it
 * succeeds. What the browser prints goes to a file in the same folder, which output() reads.
 */
#include "support/FirefoxWindow.h"

#include <filesystem>

namespace dictova::testing {

namespace {

// Firefox reads user.js at startup and lets it override the profile's stored preferences. The
// settings server is a loopback address, so requests for remote settings stay on this machine.
constexpr const char* preferences = R"(user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("startup.homepage_welcome_url", "");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("toolkit.telemetry.enabled", false);
user_pref("app.update.enabled", false);
user_pref("app.update.auto", false);
user_pref("app.normandy.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("extensions.getAddons.cache.enabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("network.proxy.type", 0);
user_pref("browser.newtabpage.enabled", false);
user_pref("browser.topsites.contile.enabled", false);
user_pref("browser.search.update", false);
user_pref("services.settings.server", "http://127.0.0.1:9");
user_pref("ui.key.menuAccessKeyFocuses", true);
)";

}  // namespace

FirefoxWindow::FirefoxWindow(const std::string& display, const std::string& url)
    : display_(display) {
    const auto profile = folder_ / "profile";
    const auto home = folder_ / "home";
    std::filesystem::create_directories(profile);
    std::filesystem::create_directories(home);
    writeFile(profile / "user.js", preferences);
    ChildProcess::Options options;
    // The two instance flags keep this browser apart from a Firefox that is already running, which
    // could otherwise open the page itself.
    options.arguments = {"firefox-esr", "--no-remote",    "--new-instance",
                         "--profile",   profile.string(), url};
    // MOZ_ENABLE_WAYLAND at 0 keeps the browser on X11, where DISPLAY applies and xdotool can find
    // its window.
    options.environment = {{"DISPLAY", display},
                           {"HOME", home.string()},
                           {"XDG_RUNTIME_DIR", std::nullopt},
                           {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                           {"WAYLAND_DISPLAY", std::nullopt},
                           {"MOZ_ENABLE_WAYLAND", "0"},
                           {"MOZ_CRASHREPORTER_DISABLE", "1"},
                           {"NO_AT_BRIDGE", "1"}};
    options.outputFile = (folder_ / "output").string();
    process_ = std::make_unique<ChildProcess>(std::move(options));
}

FirefoxWindow::~FirefoxWindow() {
    if (process_) {
        // folder_ outlives this body, so the browser still has its profile while it shuts down.
        process_->stop(std::chrono::seconds(5));
    }
}

// xdotool exits with an error when its search finds no window, which makes the result false.
bool FirefoxWindow::focus() {
    // The browser window's instance name is "Navigator".
    return runCommand(
               {"xdotool", "search", "--onlyvisible", "--classname", "Navigator", "windowfocus"},
               {{"DISPLAY", display_}}, std::chrono::seconds(10))
               .exitStatus == 0;
}

std::string FirefoxWindow::output() const {
    return readFile(folder_ / "output");
}

}  // namespace dictova::testing

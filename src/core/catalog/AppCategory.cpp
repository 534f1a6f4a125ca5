/*
 * Sorts applications into categories by the identifiers the desktop reports for them. Two
 * hand-written tables, one of macOS bundle identifiers and one of Linux names, are turned round on
 * first use into hash maps from identifier to category. fromBundleIdentifier tries the macOS map
 * with the exact spelling, then the Linux map in lower case, and fromIdentifiers runs it over
 * several candidates until one is recognised. The tables are function-local statics that build one
 * another on demand, so no start-up order has to be kept. Names, icons and raw values for the
 * categories come from plain switches.
 */
#include "core/catalog/AppCategory.h"

#include <array>
#include <map>
#include <unordered_map>

namespace dictova {

namespace {

// Used both to read raw values back and to give each category a row in the Linux table. A category
// missing here would not be found by name, and linuxIdentifiers would throw for it.
constexpr std::array kAllCategories{
    AppCategory::messaging, AppCategory::email, AppCategory::social, AppCategory::notes,
    AppCategory::search,    AppCategory::code,  AppCategory::ai,     AppCategory::unknown};
// The categories that can have their own prompt text: all but `unknown`, which stands for an
// application that was not recognised.
constexpr std::array kConfigurable{AppCategory::messaging, AppCategory::email,  AppCategory::social,
                                   AppCategory::notes,     AppCategory::search, AppCategory::code,
                                   AppCategory::ai};

// Identifiers are matched whole and with their case, so they must be spelled as the system reports
// them. `unknown` has an empty row on purpose: bundleIdentifiers reads the table with at(), which
// throws for a missing key.
const std::map<AppCategory, std::vector<std::string>>& bundleIdentifierTable() {
    static const std::map<AppCategory, std::vector<std::string>> table{
        {AppCategory::messaging,
         {"com.tinyspeck.slackmacgap", "com.hnc.Discord", "ru.keepcoder.Telegram",
          "net.whatsapp.WhatsApp", "jp.naver.line.mac", "com.tencent.xinWeChat",
          "org.whispersystems.signal-desktop", "com.apple.MobileSMS", "com.microsoft.teams2",
          "com.microsoft.teams", "com.skype.skype"}},
        {AppCategory::email,
         {"com.apple.mail", "com.microsoft.Outlook", "com.readdle.smartemail-mac",
          "com.sparkmailapp.Spark-New", "it.bloop.airmail2", "org.mozilla.thunderbird"}},
        {AppCategory::social, {"maccatalyst.com.atebits.Tweetie2"}},
        {AppCategory::notes,
         {"com.apple.Notes", "notion.id", "net.shinyfrog.bear", "md.obsidian",
          "com.evernote.Evernote", "com.microsoft.Word", "com.apple.iWork.Pages",
          "com.craftdocs.craftapp"}},
        {AppCategory::search,
         {"com.apple.Safari", "com.google.Chrome", "org.mozilla.firefox",
          "company.thebrowser.Browser", "com.brave.Browser", "com.microsoft.edgemac"}},
        {AppCategory::code,
         {"com.apple.dt.Xcode", "com.microsoft.VSCode", "com.todesktop.230313mzl4w4u92",
          "com.sublimetext.4", "com.sublimetext.3", "com.jetbrains.intellij",
          "com.jetbrains.intellij.ce", "com.jetbrains.webstorm", "com.jetbrains.pycharm",
          "com.jetbrains.pycharm.ce", "com.apple.Terminal", "com.googlecode.iterm2"}},
        {AppCategory::ai,
         {"com.openai.chat", "com.anthropic.claudefordesktop", "ai.perplexity.mac"}},
        {AppCategory::unknown, {}},
    };
    return table;
}

// One line per Linux application: the names the desktop reports for it, separated by '|':
// its Flatpak id, its desktop-entry id (the file name without ".desktop") and its WM_CLASS.
struct LinuxApplications {
    AppCategory category;
    // Each element is one application with its names joined by '|'. The views point at string
    // literals, which last as long as the program.
    std::vector<std::string_view> applications;
};

// Case does not matter for matching, because linuxReverseTable lowers the names, but spaces and
// punctuation do: "lm studio" and "lm-studio" are both listed. Long entries are split over two
// adjacent literals that the compiler joins, so the first part must end in '|'; without it, the
// last name of one line and the first of the next would fuse into a single name. A missing comma
// between two applications would fuse them in the same way.
const std::vector<LinuxApplications>& linuxApplications() {
    static const std::vector<LinuxApplications> table{
        {AppCategory::messaging,
         {
             "com.slack.Slack|slack",
             "com.discordapp.Discord|discord",
             "org.telegram.desktop|telegram-desktop|telegramdesktop",
             "io.github.mimbrero.WhatsAppDesktop|whatsapp-for-linux",
             "com.github.eneshecan.WhatsAppForLinux",
             "org.signal.Signal|signal-desktop|signal",
             "com.github.IsmaelMartinez.teams_for_linux|teams-for-linux",
             "com.skype.Client|skypeforlinux",
             "im.riot.Riot|element-desktop|element",
             "com.tencent.WeChat|wechat",
             "org.zulip.Zulip|zulip",
             "com.mattermost.Desktop|mattermost-desktop|mattermost",
             "chat.rocket.RocketChat|rocket.chat",
             "org.gnome.Fractal|fractal",
             "org.gnome.Polari|polari",
             "io.github.NhekoReborn.Nheko|nheko",
             "im.dino.Dino|dino",
             "io.github.Hexchat|hexchat",
             "im.pidgin.Pidgin|pidgin",
             "org.kde.neochat|neochat",
             "im.kaidan.kaidan|kaidan",
             "org.kde.konversation|konversation",
         }},
        {AppCategory::email,
         {
             "org.mozilla.Thunderbird|thunderbird|thunderbird-esr|mail",
             "eu.betterbird.Betterbird|betterbird",
             "org.gnome.Evolution|evolution",
             "org.gnome.Geary|geary",
             "org.kde.kmail2|org.kde.kmail|kmail",
             "com.getmailspring.Mailspring|mailspring",
             "claws-mail",
             "sylpheed",
         }},
        {AppCategory::social,
         {
             "dev.geopjr.Tuba|tuba",
             "org.kde.tokodon|tokodon",
             "social.whalebird.WhalebirdDesktop|whalebird",
         }},
        {AppCategory::notes,
         {
             "md.obsidian.Obsidian|obsidian",
             "notion-app|notion-app-enhanced",
             "net.cozic.joplin_desktop|joplin",
             "com.logseq.Logseq|logseq",
             "com.simplenote.Simplenote|simplenote",
             "org.standardnotes.standardnotes|standard notes",
             "com.github.zadam.trilium|trilium-notes|trilium notes",
             "org.zim_wiki.Zim|zim",
             "org.gnome.Notes|bijiben",
             "org.gnome.gitlab.somas.Apostrophe|apostrophe",
             "io.typora.Typora|typora",
             "org.libreoffice.LibreOffice.writer|libreoffice-writer",
             "com.abisource.AbiWord|abiword",
             "calligrawords",
             "com.github.flxzt.rnote|rnote",
             "net.giuspen.cherrytree|cherrytree",
             "org.kde.marknote|marknote",
             "io.anytype.anytype|anytype",
             "org.onlyoffice.desktopeditors|desktopeditors",
         }},
        {AppCategory::search,
         {
             "org.mozilla.firefox|firefox|firefox-esr|navigator",
             "com.google.Chrome|google-chrome|google-chrome-stable|google-chrome-beta",
             "org.chromium.Chromium|chromium|chromium-browser",
             "com.brave.Browser|brave-browser|brave-browser-stable",
             "com.microsoft.Edge|microsoft-edge|microsoft-edge-stable",
             "com.vivaldi.Vivaldi|vivaldi|vivaldi-stable",
             "com.opera.Opera|opera",
             "org.gnome.Epiphany|epiphany",
             "org.kde.falkon|falkon",
             "org.kde.konqueror|konqueror",
             "io.gitlab.librewolf-community|librewolf",
             "app.zen_browser.zen|zen-browser",
             "one.ablaze.floorp|floorp",
             "torbrowser|tor browser",
             "org.qutebrowser.qutebrowser|qutebrowser",
             "com.github.Eloston.UngoogledChromium|ungoogled-chromium",
             "net.waterfox.waterfox|waterfox",
             "org.midori_browser.Midori|midori",
         }},
        {AppCategory::code,
         {
             "com.visualstudio.code|code|code-oss|code-url-handler|visual studio code",
             "com.vscodium.codium|codium|vscodium",
             "cursor",
             "com.sublimetext.three|sublime_text|sublime-text",
             "com.sublimemerge.App|sublime_merge",
             "com.jetbrains.IntelliJ-IDEA-Community|com.jetbrains.IntelliJ-IDEA-Ultimate|"
             "jetbrains-idea|jetbrains-idea-ce",
             "com.jetbrains.PyCharm-Community|com.jetbrains.PyCharm-Professional|"
             "jetbrains-pycharm|jetbrains-pycharm-ce",
             "com.jetbrains.WebStorm|jetbrains-webstorm",
             "com.jetbrains.CLion|jetbrains-clion",
             "com.jetbrains.GoLand|jetbrains-goland",
             "com.jetbrains.Rider|jetbrains-rider",
             "com.jetbrains.RustRover|jetbrains-rustrover",
             "com.jetbrains.PhpStorm|jetbrains-phpstorm",
             "com.google.AndroidStudio|jetbrains-studio|android-studio",
             "dev.zed.Zed|zed",
             "org.kde.kate|kate",
             "org.kde.kwrite|kwrite",
             "org.kde.kdevelop|kdevelop",
             "org.gnome.gedit|gedit",
             "org.gnome.TextEditor|gnome-text-editor",
             "org.gnome.Builder|gnome-builder",
             "org.xfce.mousepad|mousepad",
             "org.geany.Geany|geany",
             "org.gnu.emacs|emacs",
             "org.vim.Vim|gvim",
             "io.neovim.nvim|nvim-qt|neovide",
             "org.qt-project.qtcreator|qtcreator",
             "dev.lapce.lapce|lapce",
             "dev.pulsar_edit.Pulsar|pulsar",
             "org.eclipse.Java|eclipse",
             "pluma",
             "org.x.editor|xed",
             "io.github.shiftey.Desktop|github desktop",
             // Terminals
             "org.gnome.Terminal|gnome-terminal|gnome-terminal-server",
             "org.gnome.Console|kgx",
             "app.devsuite.Ptyxis|ptyxis",
             "org.kde.konsole|konsole",
             "org.kde.yakuake|yakuake",
             "xterm|uxterm",
             "org.alacritty.Alacritty|alacritty",
             "kitty",
             "org.wezfurlong.wezterm|wezterm|wezterm-gui",
             "com.mitchellh.ghostty|ghostty",
             "com.gexperts.Tilix|tilix",
             "terminator",
             "org.xfce.terminal|xfce4-terminal",
             "mate-terminal",
             "lxterminal",
             "qterminal",
             "guake",
             "tilda",
             "terminology",
             "foot|footclient",
             "urxvt|rxvt|rxvt-unicode",
             "st-256color",
             "io.elementary.terminal",
             "com.raggesilver.BlackBox|blackbox",
         }},
        {AppCategory::ai,
         {
             "com.jeffser.Alpaca|alpaca",
             "io.github.qwersyk.Newelle|newelle",
             "jan",
             "lm studio|lm-studio",
             "chatgpt|chatgpt-desktop",
             "claude-desktop",
         }},
    };
    return table;
}

// Splits the joined names into one flat list per category, in table order and with their original
// spelling. This is what linuxIdentifiers hands out; the lower-case form exists only in the
// reverse map.
const std::map<AppCategory, std::vector<std::string>>& linuxIdentifierTable() {
    static const auto table = [] {
        std::map<AppCategory, std::vector<std::string>> byCategory;
        // Indexing creates an empty list for each category, so that at() in linuxIdentifiers also
        // succeeds for `unknown`, which has no applications.
        for (AppCategory category : kAllCategories)
            byCategory[category];
        for (const auto& [category, applications] : linuxApplications()) {
            for (std::string_view names : applications) {
                size_t start = 0;
                // For "com.slack.Slack|slack", 21 characters long, the bar is at 15, so the first
                // piece is characters 0 to 14 and `start` becomes 16. No further bar is found,
                // `bar` becomes 21, the piece is "slack" and `start` becomes 22, which ends the
                // loop. Because of the `<=`, an entry ending in '|' would add an empty name.
                while (start <= names.size()) {
                    size_t bar = names.find('|', start);
                    // The last name has no bar after it, so the end of the text takes its place.
                    // This also keeps npos out of the `bar + 1` below, which would wrap to 0 and
                    // restart the loop.
                    if (bar == std::string_view::npos)
                        bar = names.size();
                    byCategory[category].emplace_back(names.substr(start, bar - start));
                    start = bar + 1;
                }
            }
        }
        return byCategory;
    }();
    return table;
}

// Changes only the letters A to Z and does not depend on the locale. Other bytes, including those
// of UTF-8 sequences, pass through untouched, so accented letters still compare with their case.
std::string asciiLower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

// Turns the bundle table round for direct lookup. emplace does not overwrite: if an identifier
// were listed under two categories, the one that comes first in the enum would win, since std::map
// iterates in key order.
const std::unordered_map<std::string, AppCategory>& bundleReverseTable() {
    static const auto reverse = [] {
        std::unordered_map<std::string, AppCategory> map;
        for (const auto& [category, identifiers] : bundleIdentifierTable()) {
            for (const auto& identifier : identifiers)
                map.emplace(identifier, category);
        }
        return map;
    }();
    return reverse;
}

// Keys are stored in lower case, so a lookup must lower its text first, as fromBundleIdentifier
// does. Names that differ only in case fall together, and the first one entered keeps its
// category.
const std::unordered_map<std::string, AppCategory>& linuxReverseTable() {
    static const auto reverse = [] {
        std::unordered_map<std::string, AppCategory> map;
        for (const auto& [category, identifiers] : linuxIdentifierTable()) {
            for (const auto& identifier : identifiers)
                map.emplace(asciiLower(identifier), category);
        }
        return map;
    }();
    return reverse;
}

}  // namespace

std::string_view rawValue(AppCategory category) {
    switch (category) {
        case AppCategory::messaging:
            return "messaging";
        case AppCategory::email:
            return "email";
        case AppCategory::social:
            return "social";
        case AppCategory::notes:
            return "notes";
        case AppCategory::search:
            return "search";
        case AppCategory::code:
            return "code";
        case AppCategory::ai:
            return "ai";
        case AppCategory::unknown:
            return "unknown";
    }
    // Reached only for a value outside the enumerators; the name switches below end in the same
    // way with the values of `unknown`.
    return "unknown";
}

// Compares exactly and with case: "email" is found, "Email" gives none. Text that names no
// category is kept apart from "unknown", which is a valid raw value.
std::optional<AppCategory> fromRawValue(std::type_identity<AppCategory>, std::string_view raw) {
    for (AppCategory category : kAllCategories) {
        if (rawValue(category) == raw)
            return category;
    }
    return std::nullopt;
}

namespace AppCategories {

std::span<const AppCategory> allCases() {
    return kAllCategories;
}

std::span<const AppCategory> configurableCases() {
    return kConfigurable;
}

// The qualified call with the tag reaches the overload in the outer namespace, which this
// function's own name would otherwise hide.
std::optional<AppCategory> fromRawValue(std::string_view raw) {
    return dictova::fromRawValue(std::type_identity<AppCategory>{}, raw);
}

// Not interchangeable with rawValue: `unknown` is shown as "Other", and fromRawValue does not
// accept these capitalised names.
std::string_view displayName(AppCategory category) {
    switch (category) {
        case AppCategory::messaging:
            return "Messaging";
        case AppCategory::email:
            return "Email";
        case AppCategory::social:
            return "Social";
        case AppCategory::notes:
            return "Notes";
        case AppCategory::search:
            return "Search";
        case AppCategory::code:
            return "Code";
        case AppCategory::ai:
            return "AI";
        case AppCategory::unknown:
            return "Other";
    }
    return "Other";
}

std::string_view iconName(AppCategory category) {
    switch (category) {
        case AppCategory::messaging:
            return "message.fill";
        case AppCategory::email:
            return "envelope.fill";
        case AppCategory::social:
            return "person.2.fill";
        case AppCategory::notes:
            return "note.text";
        case AppCategory::search:
            return "magnifyingglass";
        case AppCategory::code:
            return "chevron.left.forwardslash.chevron.right";
        case AppCategory::ai:
            return "sparkles";
        case AppCategory::unknown:
            return "questionmark.app";
    }
    return "questionmark.app";
}

// The reference points into the static table and stays valid until the program ends. at() throws
// std::out_of_range for a value that is not one of the eight categories.
const std::vector<std::string>& bundleIdentifiers(AppCategory category) {
    return bundleIdentifierTable().at(category);
}

const std::vector<std::string>& linuxIdentifiers(AppCategory category) {
    return linuxIdentifierTable().at(category);
}

// Accepts a macOS bundle identifier or any of the Linux names and tries them in that order.
// "com.apple.Safari" is found by its exact spelling in the first map. "Code" is not there, but its
// lower-case form is in the Linux map and gives `code`. "com.apple.safari" fits neither map and
// gives `unknown`, because only the Linux side ignores case.
AppCategory fromBundleIdentifier(std::optional<std::string_view> identifier) {
    // No identifier and an empty one are treated alike, and neither causes the tables to be built.
    if (!identifier || identifier->empty())
        return AppCategory::unknown;
    const auto& bundle = bundleReverseTable();
    // The map is keyed by std::string without a transparent hash, so the view has to be copied
    // into a string for the lookup.
    if (auto found = bundle.find(std::string(*identifier)); found != bundle.end()) {
        return found->second;
    }
    // Some application ids end in ".desktop" themselves (org.telegram.desktop), so the whole
    // name is tried before the desktop-entry suffix is dropped.
    std::string lowered = asciiLower(*identifier);
    const auto& linuxTable = linuxReverseTable();
    // "org.telegram.desktop" is found here as it stands. Cut first, it would become
    // "org.telegram", which the table does not list.
    if (auto found = linuxTable.find(lowered); found != linuxTable.end())
        return found->second;
    constexpr std::string_view kDesktopSuffix = ".desktop";
    // The strict size comparison leaves a bare ".desktop" alone instead of cutting it to an empty
    // name. Since the text is already in lower case, the suffix is recognised in any case.
    if (lowered.size() > kDesktopSuffix.size() && lowered.ends_with(kDesktopSuffix)) {
        // Cuts the suffix in place: "firefox.desktop" goes from 15 characters to 7, and "firefox"
        // is then found under `search`. Only one suffix is removed, so a name that carried it
        // twice would be looked up with one still attached.
        lowered.resize(lowered.size() - kDesktopSuffix.size());
        if (auto found = linuxTable.find(lowered); found != linuxTable.end())
            return found->second;
    }
    return AppCategory::unknown;
}

// The caller's order decides: the first identifier with a known category wins, even if a later one
// belongs to a different category. For "", "kitty", "firefox" the empty text is passed over,
// "kitty" gives `code`, and "firefox" is not looked at. An empty list gives `unknown`.
AppCategory fromIdentifiers(std::span<const std::string> identifiers) {
    for (const auto& identifier : identifiers) {
        AppCategory category = fromBundleIdentifier(identifier);
        if (category != AppCategory::unknown)
            return category;
    }
    return AppCategory::unknown;
}

}  // namespace AppCategories
}  // namespace dictova

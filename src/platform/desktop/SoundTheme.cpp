#include "platform/desktop/SoundTheme.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string_view>

#include <gio/gio.h>

#include "platform/desktop/XdgDataFolders.h"

namespace dictova::SoundTheme {

namespace {

namespace fs = std::filesystem;

constexpr const char* gnomeSchema = "org.gnome.desktop.sound";
constexpr const char* gnomeKey = "theme-name";
// The output the sounds are played on; the folders of other profiles (5.1) are left out.
constexpr std::string_view outputProfile = "stereo";

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> commaList(const std::string& value) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= value.size()) {
        const auto end = std::min(value.find(',', start), value.size());
        if (std::string item = trimmed(std::string_view(value).substr(start, end - start));
            !item.empty()) {
            items.push_back(std::move(item));
        }
        start = end + 1;
    }
    return items;
}

bool isThemeName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// What a theme's index.theme says about where its sounds are.
struct ThemeIndex {
    std::vector<std::string> inherits;
    std::vector<std::string> folders;
};

// The groups of an index.theme ("[Sound Theme]", "[stereo]") with their keys; comments and
// lines that are neither are passed over.
using IniGroups = std::map<std::string, std::map<std::string, std::string>>;

IniGroups readIni(const fs::path& file) {
    IniGroups groups;
    std::ifstream in(file);
    std::string line;
    std::string group;
    while (std::getline(in, line)) {
        const std::string text = trimmed(line);
        if (text.empty() || text.front() == '#')
            continue;
        if (text.front() == '[' && text.back() == ']') {
            group = text.substr(1, text.size() - 2);
            continue;
        }
        const auto equals = text.find('=');
        if (equals == std::string::npos || group.empty())
            continue;
        // The first value of a key counts, as in desktop entries.
        groups[group].emplace(trimmed(std::string_view(text).substr(0, equals)),
                              trimmed(std::string_view(text).substr(equals + 1)));
    }
    return groups;
}

ThemeIndex themeIndex(const std::vector<fs::path>& dataFolders, const std::string& theme) {
    // A theme without an index (or one that lists no folders) keeps its sounds in stereo/.
    ThemeIndex index{{}, {std::string(outputProfile)}};
    for (const fs::path& folder : dataFolders) {
        const fs::path file = folder / "sounds" / theme / "index.theme";
        std::error_code error;
        if (!fs::is_regular_file(file, error))
            continue;
        // The first index.theme found describes the theme; its folders may be spread over
        // several data folders.
        const IniGroups groups = readIni(file);
        const auto value = [&groups](const std::string& group, const std::string& key) {
            const auto found = groups.find(group);
            if (found == groups.end())
                return std::optional<std::string>();
            const auto entry = found->second.find(key);
            return entry == found->second.end() ? std::optional<std::string>() : entry->second;
        };
        index.inherits = commaList(value("Sound Theme", "Inherits").value_or(""));
        if (const auto folders = value("Sound Theme", "Directories")) {
            index.folders.clear();
            for (const std::string& sub : commaList(*folders)) {
                // A folder that names no output profile is taken as made for any.
                const std::string profile = value(sub, "OutputProfile").value_or("");
                if ((profile.empty() || profile == outputProfile) && isThemeName(sub))
                    index.folders.push_back(sub);
            }
        }
        break;
    }
    return index;
}

std::optional<fs::path> findInTheme(const std::vector<fs::path>& dataFolders,
                                    const std::string& theme, const std::string& name,
                                    std::set<std::string>& looked) {
    // A theme that inherits itself, or one already looked in, is passed over.
    if (!isThemeName(theme) || !looked.insert(theme).second)
        return std::nullopt;
    const ThemeIndex index = themeIndex(dataFolders, theme);
    for (const std::string& sub : index.folders) {
        for (const fs::path& folder : dataFolders) {
            for (const char* extension : {".oga", ".ogg", ".wav"}) {
                const fs::path file = folder / "sounds" / theme / sub / (name + extension);
                std::error_code error;
                if (fs::is_regular_file(file, error))
                    return file;
            }
        }
    }
    for (const std::string& parent : index.inherits) {
        if (auto file = findInTheme(dataFolders, parent, name, looked))
            return file;
    }
    return std::nullopt;
}

}  // namespace

std::string desktopThemeName() {
    std::string name;
    // Looked up first: g_settings_new aborts the process for a schema that is not installed.
    if (GSettingsSchemaSource* source = g_settings_schema_source_get_default()) {
        if (GSettingsSchema* schema = g_settings_schema_source_lookup(source, gnomeSchema, TRUE)) {
            if (g_settings_schema_has_key(schema, gnomeKey)) {
                GSettings* settings = g_settings_new(gnomeSchema);
                gchar* value = g_settings_get_string(settings, gnomeKey);
                name = value != nullptr ? value : "";
                g_free(value);
                g_object_unref(settings);
            }
            g_settings_schema_unref(schema);
        }
    }
    return name.empty() ? std::string(fallbackTheme) : name;
}

std::vector<fs::path> dataFolders() {
    return xdgDataFolders();
}

std::optional<fs::path> findSound(const std::vector<fs::path>& dataFolders,
                                  const std::string& theme, const std::string& name) {
    std::set<std::string> looked;
    if (auto file = findInTheme(dataFolders, theme, name, looked))
        return file;
    return findInTheme(dataFolders, fallbackTheme, name, looked);
}

}  // namespace dictova::SoundTheme

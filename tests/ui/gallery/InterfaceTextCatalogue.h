// The program's interface texts as translators need them: every English key a screen asks the
// lookup for, where it shows, and what its placeholders stand for.
//
// Keys come from two places. Rendering every gallery page with a recording translator finds
// the texts the screens really ask for, with the pages they show on. A scan of the sources
// adds the texts that only show in states no page renders (alerts, download failures, the
// tray's help texts): every literal handed to localized(), formattedText() or interfaceText().
#pragma once

#include <QTranslator>
#include <QWidget>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/gallery/Gallery.h"

namespace dictova::gallery {

// A translator that translates nothing: it notes every key of the program's texts it is asked
// for, with the place it was asked on, and lets the next translator answer. Installed last,
// it is asked first.
class KeyRecorder final : public QTranslator {
  public:
    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }

    // The place the following lookups are noted under (a gallery page's name).
    void setPlace(std::string place) { place_ = std::move(place); }
    // Every key asked for, with the places it was asked on.
    const std::map<std::string, std::set<std::string>>& keys() const { return keys_; }

  private:
    std::string place_;
    mutable std::map<std::string, std::set<std::string>> keys_;
};

// False for the view kit's sample pages: their texts are samples written for the picture, not
// the program's.
bool showsProgramTexts(const Page& page);

// Renders every gallery page that shows the program's texts in the installed interface
// language, with `recorder` asked first.
void recordEveryPage(KeyRecorder& recorder);

// The texts a window shows in its widgets: labels, buttons, group titles, list and menu
// items, placeholders and tooltips, its visible children's included.
std::vector<QString> shownTexts(const QWidget& window);

// Key -> the source files its literal stands in, for every literal handed to localized(),
// formattedText() or interfaceText() in the .h and .cpp files under `sources`.
std::map<std::string, std::set<std::string>> scanLookedUpLiterals(
    const std::filesystem::path& sources);

// Every string literal of the .h and .cpp files under `sources`, adjacent literals joined as
// the compiler joins them.
std::set<std::string> scanAllLiterals(const std::filesystem::path& sources);

// The descriptions the model catalogues of the resources give the screens ("subtitle"): they
// are interface texts too, keyed by their English.
std::set<std::string> catalogueTexts();

// The placeholders of an interface text, sorted: "%1".."%99", "%@", "%lld", "%ld", "%d", "%s"
// (numbered as "%2$@" or plain), and "{name}". "%%" is a percent sign, not a placeholder.
std::vector<std::string> placeholders(const std::string& text);

}  // namespace dictova::gallery

// Texts with numbers and names in them, filled in the interface language's order.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/OffscreenApplication.h"
#include "ui/common/Localization.h"
#include "ui/settings/models/FormattedText.h"

namespace dictova::testing {
namespace {

TEST(FormattedText, FillsThePlacesInTheOrderTheTableGivesThem) {
    offscreenApplication();
    DictovaTranslator table(
        "de", {{"%lld of %lld language slots used", "%2$lld Plätze, davon %1$lld belegt"},
               {"Failed: %@. Tap to retry.", "Fehlgeschlagen: %@. Zum Wiederholen tippen."},
               {"Downloading… %lld%%", "Lädt… %lld %%"},
               {"Models %@", "Modelle %@ %@"},
               {"%@ available", "%9$@ frei"}});
    QCoreApplication::installTranslator(&table);
    struct Case {
        const char* key;
        std::vector<QString> arguments;
        QString expected;
    };
    const std::vector<Case> cases{
        {"%lld of %lld language slots used", {"3", "10"}, "10 Plätze, davon 3 belegt"},
        {"Failed: %@. Tap to retry.",
         {"Timeout"},
         "Fehlgeschlagen: Timeout. Zum Wiederholen tippen."},
        {"Downloading… %lld%%", {"42"}, "Lädt… 42 %"},
        // A table with more places than arguments leaves the extra ones empty.
        {"Models %@", {"466 MB"}, "Modelle 466 MB "},
        {"%@ available", {"120 GB"}, " frei"},
        // No table entry: the English key, in its own order.
        {"Change Language (%lld installed)", {"2"}, "Change Language (2 installed)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formattedText(c.key, c.arguments), c.expected) << c.key;
    }
    QCoreApplication::removeTranslator(&table);
}

}  // namespace
}  // namespace dictova::testing

// Texts with numbers and names in them, filled in the interface language's order.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

#include <cstdint>
#include <vector>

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

// Sizes are written as each language writes numbers and byte units; English keeps the
// program's own ("KB", "1 byte") and a text of another form stays as it is.
TEST(FormattedText, SizesAsTheLanguageWritesThem) {
    struct Row {
        const char* language;
        std::uint64_t bytes;
        const char* counted;
        const char* catalogue;
        const char* catalogued;
    };
    const std::vector<Row> rows{
        {"en", 2'370'000'000, "2.37 GB", "1.9 GB", "1.9 GB"},
        {"en", 1, "1 byte", "640 MB", "640 MB"},
        {"de", 4'000'000'000, "4 GB", "1.9 GB", "1,9 GB"},
        {"de", 1'500'000, "1,5 MB", "640 MB", "640 MB"},
        {"fr", 2'370'000'000, "2,37 Go", "1.9 GB", "1,9 Go"},
        {"fr", 532, "532 octets", "640 MB", "640 Mo"},
        {"ja", 1'500'000, "1.5 MB", "1.9 GB", "1.9 GB"},
        {"fr", 12'000, "12 ko", "about 2 GB", "about 2 GB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        const QLocale locale(QString::fromLatin1(row.language));
        EXPECT_EQ(formatByteCount(row.bytes, locale).toStdString(), row.counted) << row.bytes;
        EXPECT_EQ(localizedSize(QString::fromLatin1(row.catalogue), locale).toStdString(),
                  row.catalogued);
    }
}

}  // namespace
}  // namespace dictova::testing

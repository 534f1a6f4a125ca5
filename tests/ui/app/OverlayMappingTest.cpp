#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/QtCoreApplication.h"
#include "ui/app/OverlayMapping.h"
#include "ui/common/Localization.h"

namespace dictova {
namespace {

// The program's own overlay messages are English keys: shown in the interface language where a
// table has them, in English where none does.
TEST(OverlayMapping, ErrorMessagesAreShownInTheInterfaceLanguage) {
    testing::ensureQtCoreApplication();
    TranscriptionFeature::State state;
    state.errorMessage = std::string(TranscriptionFeature::historySaveFailedMessage);
    EXPECT_EQ(overlayInput(state, 14).errorMessage, "Could not save to history");

    DictovaTranslator german(
        "de", {{"Could not save to history", "Verlauf konnte nicht gespeichert werden"}});
    QCoreApplication::installTranslator(&german);
    EXPECT_EQ(overlayInput(state, 14).errorMessage, "Verlauf konnte nicht gespeichert werden");
    state.errorMessage = "The keyring could not be reached";
    EXPECT_EQ(overlayInput(state, 14).errorMessage, "The keyring could not be reached");
    state.errorMessage.reset();
    EXPECT_EQ(overlayInput(state, 14).errorMessage, std::nullopt);
    QCoreApplication::removeTranslator(&german);
}

}  // namespace
}  // namespace dictova

// Which font writes Han text in each interface language. The test runs under LANG=C, where
// fontconfig's own choice for Han text is a Japanese font.
#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <set>
#include <string>
#include <vector>

#include "support/OffscreenApplication.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova::testing {
namespace {

// The faces that actually draw `text` in `font`, as Qt shapes it.
std::set<std::string> facesDrawing(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::set<std::string> faces;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        faces.insert(run.rawFont().familyName().toStdString());
    }
    return faces;
}

TEST(InterfaceFont, HanTextTakesTheFormsOfTheInterfaceLanguage) {
    offscreenApplication();
    const QFont desktop = QApplication::font();
    const QString han = QString::fromUtf8("值啟查檔");

    // Labels made before the language changes: one in the application font, one in a text
    // style of the view kit.
    QWidget window;
    auto* layout = makeOwned<QVBoxLayout>(&window);
    auto* plain = makeOwned<QLabel>(han, &window);
    auto* caption = makeOwned<QLabel>(han, &window);
    caption->setFont(ViewKitStyle::captionFont());
    layout->addWidget(plain);
    layout->addWidget(caption);
    window.show();

    struct Case {
        const char* language;
        std::string face;
    };
    const std::vector<Case> cases{
        {"zh-Hant", "Noto Sans CJK TC"},
        {"ja", "Noto Sans CJK JP"},
        {"ko", "Noto Sans CJK KR"},
        {"zh-Hant", "Noto Sans CJK TC"},
    };
    for (const auto& row : cases) {
        Localization::apply(row.language);
        const QLabel later(han);
        for (const QLabel* label : std::vector<const QLabel*>{plain, caption, &later}) {
            EXPECT_EQ(facesDrawing(han, label->font()), std::set<std::string>{row.face})
                << row.language << " " << label->font().toString().toStdString();
        }
    }
    // A language without Han text of its own gives the desktop's font back.
    Localization::apply("de");
    EXPECT_EQ(QApplication::font(), desktop);
    EXPECT_EQ(plain->font().families(), desktop.families());
}

}  // namespace
}  // namespace dictova::testing

// One picture per widget of the view kit.
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/common/Card.h"
#include "ui/common/ContentUnavailableView.h"
#include "ui/common/FlagAlert.h"
#include "ui/common/FormSection.h"
#include "ui/common/HighlightOutline.h"
#include "ui/common/LabelRow.h"
#include "ui/common/Localization.h"
#include "ui/common/MenuPicker.h"
#include "ui/common/Owned.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/common/SheetDialog.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/common/WrappingLabel.h"
#include "ui/gallery/Gallery.h"

namespace dictova {
namespace {

using gallery::padded;

// Builds the view kit's gallery pages with sample content. A page is a function that returns a
// finished widget, often wrapped by padded(), and is registered through a macro or a static
// Registration. Texts are looked up during building, so the language must be applied first. The
// alert and the sheet appear only once their host is shown, so their registrations also name the
// widget to picture. This picker serves two pages, and its languages are named in their own
// script, so they need no translation.
MenuPicker* languagePicker() {
    auto* picker = makeOwned<MenuPicker>();
    picker->setOptions({{"zh-Hant", "🇹🇼 繁體中文"},
                        {"en", "🇺🇸 English"},
                        {"ja", "🇯🇵 日本語"},
                        {"ko", "🇰🇷 한국어"}});
    picker->setSelection("ja");
    return picker;
}

}  // namespace

DICTOVA_GALLERY_PAGE(ViewKit_FormSection, QSize(520, 0)) {
    auto* section = makeOwned<FormSection>();
    section->setTitle(localized("Sound"));
    auto* effects = makeOwned<QCheckBox>(localized("Sound effects"));
    effects->setChecked(true);
    // The check box carries its own text, so this row gets only a symbol and a control; the next
    // two rows take a title as well.
    section->addRow(makeOwned<LabelRow>("speaker.wave.2.fill"_symbol, effects));
    section->addRow(
        makeOwned<LabelRow>("globe"_symbol, localized("Interface Language"), languagePicker()));
    // The title belongs to the row here, and the box stays bare and unchecked, so the page shows
    // both ways of labelling and both states.
    section->addRow(makeOwned<LabelRow>("clock.arrow.circlepath"_symbol,
                                        localized("Save transcription history"),
                                        makeOwned<QCheckBox>()));
    section->setFooter(localized("Plays a short sound when recording starts and stops."));
    return padded(section);
}

// The control at the row's end is a button here, where the form section page has a picker and a
// check box.
DICTOVA_GALLERY_PAGE(ViewKit_LabelRow, QSize(460, 0)) {
    return padded(makeOwned<LabelRow>("key"_symbol, localized("Keychain Access"),
                                      makeOwned<QPushButton>(localized("Show in Finder"))));
}

DICTOVA_GALLERY_PAGE(ViewKit_MenuPicker, QSize(360, 0)) {
    // "ja" is selected, so the closed picker shows the third option, not the first.
    return padded(languagePicker());
}

DICTOVA_GALLERY_PAGE(ViewKit_SegmentedPicker, QSize(460, 0)) {
    auto* box = makeOwned<QWidget>();
    auto* layout = makeOwned<QVBoxLayout>(box);
    // padded() puts the space around the page, so margins here would add to it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* picker = makeOwned<SegmentedPicker>(box);
    picker->setTitle(localized("Transcription Style"));
    // The first string of a segment is its key. Keys are text even where they read like a truth
    // value, and setSelection must name one of them.
    picker->setSegments({{"true", localized("Streaming"), "waveform"_symbol},
                         {"false", localized("Standard"), "doc.text"_symbol}});
    picker->setSelection("true");
    layout->addWidget(picker);
    // Describes the streaming segment, so it has to go with the selection made above.
    auto* description = makeOwned<QLabel>(localized("See text appear live while recording."), box);
    description->setFont(ViewKitStyle::captionFont());
    ViewKitStyle::setTextColour(description, ViewKitStyle::tertiaryText());
    layout->addWidget(description);
    return padded(box);
}

namespace {

// Title and body are the English texts, looked up here, so callers pass them untranslated. Heading
// and body get the card as parent and also go into its content layout, which places them. The null
// in the heading means a row with no control at its end.
Card* card(Card::Style style, QColor tint, Symbol symbol, const char* title, const char* body) {
    auto* made = makeOwned<Card>(style, tint);
    auto* heading = makeOwned<LabelRow>(symbol, localized(title), nullptr, made);
    made->content()->addWidget(heading);
    auto* text = makeOwned<QLabel>(localized(body), made);
    ViewKitStyle::makeCaption(text);
    made->content()->addWidget(text);
    return made;
}

}  // namespace

DICTOVA_GALLERY_PAGE(ViewKit_Card, QSize(460, 0)) {
    // The plain style is given an empty colour, as it has no tint to show.
    return padded(
        card(Card::Style::plain, {}, "chart.bar.fill"_symbol, "Usage", "1,204 words this week"));
}

DICTOVA_GALLERY_PAGE(ViewKit_TintedCard, QSize(460, 0)) {
    // The body mixes Latin, Chinese and Japanese, so the picture also shows how the caption font
    // copes with several scripts in one label.
    return padded(card(Card::Style::tinted, ViewKitStyle::green(), "checkmark.circle.fill"_symbol,
                       "Result", "Hello from Dictova. 你好，世界。こんにちは。"));
}

DICTOVA_GALLERY_PAGE(ViewKit_BorderedTintedCard, QSize(460, 0)) {
    // The two sentences of the body make this the longest of the three cards at the same 460
    // pixels.
    return padded(card(Card::Style::borderedTinted, ViewKitStyle::orange(),
                       "exclamationmark.triangle.fill"_symbol, "Accessibility access needed",
                       "Grant access in System Settings so Dictova can paste text."));
}

DICTOVA_GALLERY_PAGE(ViewKit_ContentUnavailableView, QSize(460, 320)) {
    // Returned without padded(), so the notice itself is the page and gets the full 460×320 to
    // arrange its content in.
    return std::make_unique<ContentUnavailableView>(
        "clock.arrow.circlepath"_symbol, localized("No Transcriptions"),
        localized("Your transcription history will appear here."));
}

DICTOVA_GALLERY_PAGE(ViewKit_Highlight, QSize(520, 0)) {
    auto* banner = makeOwned<Card>(Card::Style::tinted, ViewKitStyle::blue());
    // Wrapped where the language's words are long, as the program's banner wraps its title.
    auto* title = makeOwned<WrappingLabel>(banner);
    title->setText(localized("Download a model to start transcribing"));
    title->setFont(ViewKitStyle::headlineFont());
    banner->content()->addWidget(title);
    auto* progress = makeOwned<QProgressBar>(banner);
    // The bar keeps its default range of 0 to 100, so 42 fills 42 percent.
    progress->setValue(42);
    banner->content()->addWidget(progress);
    // Gets the banner as its parent but is not added to the content layout, so it takes no room
    // between the title and the bar.
    auto* outline = makeOwned<HighlightOutline>(banner);
    outline->setHighlighted(true);
    return padded(banner);
}

DICTOVA_GALLERY_WINDOW(ViewKit_Symbols) {
    auto sheet = std::make_unique<QWidget>();
    auto* grid = makeOwned<QGridLayout>(sheet.get());
    grid->setSpacing(6);
    int index = 0;
    // The first entry is an invalid colour, which stands for no tint.
    const QColor tints[] = {QColor(), ViewKitStyle::blue(), ViewKitStyle::red(),
                            ViewKitStyle::green(), ViewKitStyle::orange()};
    for (const auto& entry : SymbolIcons::table()) {
        auto* cell = makeOwned<QWidget>(sheet.get());
        auto* row = makeOwned<QHBoxLayout>(cell);
        row->setContentsMargins(2, 2, 2, 2);
        auto* icon = makeOwned<QLabel>(cell);
        // Asks for the fallback picture directly, so the sheet shows these drawings and no theme's
        // icons. The tints repeat every five symbols: index 7 gives 7 % 5 = 2, which is red.
        icon->setPixmap(SymbolIcons::fallbackPixmap(
            entry.symbol, 24, tints[static_cast<std::size_t>(index) % std::size(tints)]));
        row->addWidget(icon);
        // The length is passed along because the symbol's name is a view, which need not end in a
        // zero byte.
        auto* name = makeOwned<QLabel>(
            QString::fromUtf8(entry.symbol.data(), static_cast<qsizetype>(entry.symbol.size())),
            cell);
        name->setFont(ViewKitStyle::caption2Font());
        // The name takes all spare width, so the icon stays at the cell's left edge whatever the
        // name's length.
        row->addWidget(name, 1);
        // Four cells to a row: index 7 lands in row 1, column 3.
        grid->addWidget(cell, index / 4, index % 4);
        ++index;
    }
    return sheet;
}

namespace {

// A page with an alert raised, photographed through its box.
class AlertHost : public QWidget {
  public:
    // The callback is empty because nothing on this page answers the alert.
    AlertHost() : alert_(makeOwned<FlagAlert>(this, [] {})) {}
    // The alert is raised from here and not from the constructor, so its host is already on its
    // way to the screen when it appears.
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        alert_->render(true, {localized("Keychain Access"),
                              localized("Dictova securely stores your API key in macOS Keychain. "
                                        "You may see a system password prompt — this is normal "
                                        "and keeps your credentials safe."),
                              localized("OK")});
    }
    // Public because the page's registration reaches through it to the alert's box.
    FlagAlert* alert_;
};

class SheetHost : public QWidget {
  public:
    // The sheet is filled while it is still closed; only opening it waits for the show event.
    SheetHost() : sheet_(makeOwned<SheetDialog>(this, [] {})) {
        auto* title = makeOwned<QLabel>(localized("What's New"), sheet_);
        title->setFont(ViewKitStyle::titleFont());
        sheet_->content()->addWidget(title);
        auto* body =
            makeOwned<QLabel>("• Faster local transcription\n• 繁體中文 output fixes", sheet_);
        sheet_->content()->addWidget(body);
        sheet_->setDoneTitle(localized("Done"));
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        sheet_->render(true);
    }
    SheetDialog* sheet_;
};

}  // namespace

// The constructor runs as the program loads, before any QApplication exists, so it is given
// functions and no widget. The cast in the second function is valid because the first one makes
// the page as an AlertHost; the two must change together.
static const gallery::Registration alertPage{gallery::Page{
    "ViewKit_FlagAlert", QSize(480, 300), [] { return std::make_unique<AlertHost>(); },
    [](QWidget& page) -> QWidget* { return static_cast<AlertHost&>(page).alert_->box(); }}};

// Here the sheet itself is the widget to picture, not a part of it as with the alert.
static const gallery::Registration sheetPage{gallery::Page{
    "ViewKit_SheetDialog", QSize(600, 400), [] { return std::make_unique<SheetHost>(); },
    [](QWidget& page) -> QWidget* { return static_cast<SheetHost&>(page).sheet_; }}};

}  // namespace dictova

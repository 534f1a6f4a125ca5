/*
 * Builds the Style tab and keeps it in step with the settings, the selected category and the index
 * of installed applications. presentStyleTab combines these three into a model, and render writes
 * the model to the widgets. Edits go the other way, through the three prompt functions that change
 * the shared settings under their lock. The selection is held by the view and not by the store, so
 * selectCategory has to ask for a refresh itself, as does the subscription to the index.
 */
#include "ui/style/StyleTabView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/catalog/AIEnhancePrompts.h"
#include "core/rules/TextTrim.h"
#include "platform/desktop/ApplicationIndex.h"
#include "ui/common/FormSection.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/ScrollColumn.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/style/FlowLayout.h"
#include "ui/style/StyleCategoryRow.h"

namespace dictova {

namespace {

// Serves as the lookup text for localized in render, so its wording has to match the translated
// entry. The dash is not ASCII, which is why it is read with fromUtf8.
constexpr const char* noFormatting = "No specific formatting — uses base cleanup only.";

// The map key of a category's custom text. Reads and writes share it, so they meet at the same
// entry.
std::string key(AppCategory category) {
    return std::string(rawValue(category));
}

// A widget on the quaternary fill, rounded by 6: the preview, the editor and the chips sit on
// it.
template <class Base>
class Filled : public Base {
  public:
    using Base::Base;

  protected:
    // The fill comes first so that the base class draws its text on top of it.
    void paintEvent(QPaintEvent* event) override {
        ViewKitStyle::fillRounded(*this, 6,
                                  ViewKitStyle::withOpacity(ViewKitStyle::secondaryText(), 0.1));
        Base::paintEvent(event);
    }
};

using FilledBox = Filled<QWidget>;
using FilledLabel = Filled<QLabel>;

// A caption led by a symbol `spacing` points before it; `text` receives the caption.
QWidget* symbolNote(const QPixmap& symbol, int spacing, QLabel*& text) {
    auto* row = makeOwned<QWidget>();
    auto* layout = makeOwned<QHBoxLayout>(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(spacing);
    auto* icon = makeOwned<QLabel>(row);
    icon->setPixmap(symbol);
    // Left empty here: the caller keeps the pointer and render sets the text, so that a change of
    // language reaches it.
    text = makeOwned<QLabel>(row);
    ViewKitStyle::makeCaption(text);
    layout->addWidget(icon);
    layout->addWidget(text, 1);
    return row;
}

// Changes a copy of the given font, so its size and weight stay. The style hint guides the choice
// of a substitute if the family is not found.
QFont monospaced(QFont font) {
    font.setStyleHint(QFont::Monospace);
    font.setFamilies({QStringLiteral("monospace")});
    return font;
}

}  // namespace

// Custom mode is not stored as a flag but derived from the text: a missing entry and one of only
// spaces or line breaks both count as Default.
bool isCustomPrompt(const DictovaSettings& settings, AppCategory category) {
    const auto found = settings.aiEnhanceCategoryPrompts.find(key(category));
    return found != settings.aiEnhanceCategoryPrompts.end() &&
           !text::trimWhitespaceAndNewlines(found->second).empty();
}

void setCustomPrompt(const Shared<DictovaSettings>& settings, AppCategory category) {
    settings.withLock([&](DictovaSettings& s) {
        // Starts the custom text from the built-in one, replacing any entry the category already
        // had.
        s.aiEnhanceCategoryPrompts[key(category)] =
            AIEnhancePrompts::categoryFormatInstructions(category).value_or("");
    });
}

void removeCustomPrompt(const Shared<DictovaSettings>& settings, AppCategory category) {
    // Erasing the entry is what returns the category to Default; without an entry nothing happens.
    settings.withLock([&](DictovaSettings& s) { s.aiEnhanceCategoryPrompts.erase(key(category)); });
}

void updateCustomPrompt(const Shared<DictovaSettings>& settings, AppCategory category,
                        const std::string& text) {
    // Stores the text exactly as typed and creates the entry if needed; trimming happens only in
    // the check of isCustomPrompt.
    settings.withLock(
        [&](DictovaSettings& s) { s.aiEnhanceCategoryPrompts[key(category)] = text; });
}

StyleTabViewModel presentStyleTab(const SettingsFeature::State& state, AppCategory selected,
                                  const desktop::ApplicationIndex& index) {
    // A single snapshot is used throughout, so the rows, the mode and the editor text agree with
    // each other.
    const DictovaSettings settings = state.dictovaSettings.get();
    StyleTabViewModel model;
    model.showsBanner = !settings.aiEnhanceEnabled;
    for (const AppCategory category : AppCategories::configurableCases()) {
        auto apps = resolvedApps(category, index);
        // Only the icons in the list are limited: with eight applications installed the row shows
        // five, while model.apps below keeps all eight.
        if (apps.size() > 5) {
            apps.resize(5);
        }
        // The title is stored as a pointer and not copied, so the name has to outlive the model.
        model.rows.push_back({category, AppCategories::displayName(category).data(),
                              Symbol{AppCategories::iconName(category)}, category == selected,
                              isCustomPrompt(settings, category), std::move(apps)});
    }
    model.selected = selected;
    model.isCustom = isCustomPrompt(settings, selected);
    // Without a built-in text the preview holds the note instead, and previewIsFixed tells render
    // to translate it.
    if (const auto format = AIEnhancePrompts::categoryFormatInstructions(selected)) {
        model.preview = QString::fromStdString(*format);
    } else {
        model.preview = QString::fromUtf8(noFormatting);
        model.previewIsFixed = true;
    }
    // The untrimmed text is passed on, so that it equals what the editor holds while the user
    // types.
    const auto found = settings.aiEnhanceCategoryPrompts.find(key(selected));
    if (found != settings.aiEnhanceCategoryPrompts.end()) {
        model.editorText = QString::fromStdString(found->second);
    }
    model.apps = resolvedApps(selected, index);
    return model;
}

StyleTabView::StyleTabView(Store<SettingsFeature> store, const desktop::ApplicationIndex& index,
                           QWidget* parent)
    : SettingsSectionView(
          std::move(store),
          [this](const SettingsFeature::State& state) {
              // Reads selected_ and index_ at the time of the call. Both are initialised after the
              // base class that receives this lambda, so it must not run before start().
              return presentStyleTab(state, selected_, index_);
          },
          parent),
      index_(index) {
    const auto [scroll, content, layout] = makeScrollColumn(this, 18);

    bannerSection_ = makeOwned<FormSection>(content);
    bannerSection_->addRow(symbolNote(
        SymbolIcons::icon("info.circle.fill"_symbol, QColor(0xE6, 0xB4, 0x00)).pixmap(16, 16), 8,
        bannerText_));
    layout->addWidget(bannerSection_);

    introSection_ = makeOwned<FormSection>(content);
    intro_ = makeOwned<QLabel>();
    ViewKitStyle::makeCaption(intro_);
    intro_->setContentsMargins(0, 4, 0, 4);
    introSection_->addRow(intro_);
    introSection_->addRow(symbolNote(
        SymbolIcons::icon("info.circle"_symbol, ViewKitStyle::secondaryText()).pixmap(12, 12), 4,
        browserNote_));
    layout->addWidget(introSection_);

    categoriesSection_ = makeOwned<FormSection>(content);
    // Rows are created in the order in which presentStyleTab lists the categories; render pairs
    // the two by position.
    for (const AppCategory category : AppCategories::configurableCases()) {
        auto* row = makeOwned<StyleCategoryRow>();
        // The category is captured by value because the handler outlives the loop.
        row->onPress = [this, category] { selectCategory(category); };
        categoriesSection_->addRow(row);
        rows_.push_back(row);
    }
    layout->addWidget(categoriesSection_);

    promptSection_ = makeOwned<FormSection>(content);
    auto* promptBox = makeOwned<QWidget>();
    auto* promptLayout = makeOwned<QVBoxLayout>(promptBox);
    promptLayout->setContentsMargins(0, 6, 0, 6);
    promptLayout->setSpacing(12);
    auto* modeRow = makeOwned<QHBoxLayout>();
    modeTitle_ = makeOwned<QLabel>(promptBox);
    mode_ = makeOwned<SegmentedPicker>(promptBox);
    modeRow->addWidget(modeTitle_);
    modeRow->addWidget(mode_);
    modeRow->addStretch(1);
    promptLayout->addLayout(modeRow);
    // The preview and the editor box share this column; render shows one of them at a time.
    preview_ = makeOwned<FilledLabel>(promptBox);
    preview_->setWordWrap(true);
    // Without this, QLabel would guess the format and could treat a prompt containing tags as rich
    // text.
    preview_->setTextFormat(Qt::PlainText);
    preview_->setContentsMargins(8, 8, 8, 8);
    preview_->setFont(monospaced(preview_->font()));
    ViewKitStyle::setTextColour(preview_, ViewKitStyle::secondaryText());
    promptLayout->addWidget(preview_);
    editorBox_ = makeOwned<QWidget>(promptBox);
    auto* editorLayout = makeOwned<QVBoxLayout>(editorBox_);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(8);
    auto* editorFill = makeOwned<FilledBox>(editorBox_);
    auto* fillLayout = makeOwned<QVBoxLayout>(editorFill);
    fillLayout->setContentsMargins(4, 4, 4, 4);
    editor_ = makeOwned<QPlainTextEdit>(editorFill);
    editor_->setFont(monospaced(editor_->font()));
    editor_->setMinimumHeight(120);
    editor_->setFrameShape(QFrame::NoFrame);
    // The editor paints no background of its own, neither here nor in the style sheet, so the
    // rounded fill of the box around it shows through.
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    fillLayout->addWidget(editor_);
    editorLayout->addWidget(editorFill);
    auto* editorFooter = makeOwned<QHBoxLayout>();
    savedNote_ = makeOwned<QLabel>(editorBox_);
    ViewKitStyle::makeCaption(savedNote_);
    // The note wraps beside the button in languages where both are long.
    savedNote_->setWordWrap(true);
    reset_ = makeOwned<QPushButton>(editorBox_);
    // The stretch gives the note all the width that the button leaves.
    editorFooter->addWidget(savedNote_, 1);
    editorFooter->addWidget(reset_);
    editorLayout->addLayout(editorFooter);
    promptLayout->addWidget(editorBox_);
    promptSection_->addRow(promptBox);
    layout->addWidget(promptSection_);

    appsSection_ = makeOwned<FormSection>(content);
    auto* appsBox = makeOwned<QWidget>();
    auto* appsLayout = makeOwned<QVBoxLayout>(appsBox);
    appsLayout->setContentsMargins(0, 6, 0, 6);
    noApps_ = makeOwned<QLabel>(appsBox);
    ViewKitStyle::makeCaption(noApps_);
    appsLayout->addWidget(noApps_);
    chipsBox_ = makeOwned<QWidget>(appsBox);
    chipsLayout_ = makeOwned<FlowLayout>(chipsBox_, 8);
    appsLayout->addWidget(chipsBox_);
    appsSection_->addRow(appsBox);
    layout->addWidget(appsSection_);
    layout->addStretch(1);

    mode_->onChoose = [this](const QString& value) {
        const auto& settings = this->store().state().dictovaSettings;
        // The values are those given to setSegments in render: "true" is Custom, "false" is
        // Default.
        if (value == "true") {
            setCustomPrompt(settings, selected_);
        } else {
            removeCustomPrompt(settings, selected_);
        }
    };
    // textChanged is also raised when the text is set by code, so render blocks it while loading
    // the stored text. The write goes to whichever category is selected at that moment.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        updateCustomPrompt(this->store().state().dictovaSettings, selected_,
                           editor_->toPlainText().toStdString());
    });
    // Has the same effect as choosing Default in the picker.
    connect(reset_, &QPushButton::clicked, this,
            [this] { removeCustomPrompt(this->store().state().dictovaSettings, selected_); });

    // Applications installed or removed while the tab is open show at the next drawing.
    indexSubscription_ = index_.subscribe([this] { refreshFromState(); });
    // Comes last: from here on the presenter may use index_ and render may use every widget and
    // row.
    start();
}

StyleTabView::~StyleTabView() = default;

QWidget& StyleTabView::banner() const {
    return *bannerSection_;
}

void StyleTabView::selectCategory(AppCategory category) {
    // Must precede the refresh, because the presenter reads it to pick the preview, the editor
    // text and the applications.
    selected_ = category;
    refreshFromState();
}

void StyleTabView::render(const StyleTabViewModel& model) {
    bannerText_->setText(localized(
        "AI Enhance is not enabled. Styles will take effect once you enable it in Settings."));
    bannerSection_->setVisible(model.showsBanner);
    intro_->setText(
        localized("Category prompts customize how AI Enhance formats your "
                  "transcription based on the active app."));
    browserNote_->setText(
        localized("Browser-based apps (Gmail, Google Docs, etc.) use the Search style."));
    categoriesSection_->setTitle(localized("Categories"));

    // Bounded by both lists, so a difference in length leaves rows untouched instead of reading
    // past the end.
    for (std::size_t i = 0; i < rows_.size() && i < model.rows.size(); ++i) {
        const auto& row = model.rows[i];
        rows_[i]->render(
            {localized(row.title),
             SymbolIcons::icon(row.symbol, row.isSelected ? ViewKitStyle::accent()
                                                          : ViewKitStyle::secondaryText()),
             row.isSelected, row.isCustom, row.icons});
    }

    promptSection_->setTitle(localized(AppCategories::displayName(model.selected).data()));
    modeTitle_->setText(localized("Mode"));
    mode_->setSegments({{"false", localized("Default")}, {"true", localized("Custom")}});
    // Follows from the stored text and not from the last click, so the picker also moves when
    // Reset removes the entry.
    mode_->setSelection(model.isCustom ? "true" : "false");
    // The built-in texts are shown as they are; only the note about none is translated.
    preview_->setText(model.previewIsFixed ? localized(model.preview) : model.preview);
    preview_->setVisible(!model.isCustom);
    editorBox_->setVisible(model.isCustom);
    // Replacing the text would move the cursor to the start and clear the undo history. While the
    // user types, the stored text already equals the editor's and this is skipped.
    if (editor_->toPlainText() != model.editorText) {
        // Without the blocker, showing a category that has no entry could clear the editor and
        // thereby store an empty text for it.
        const QSignalBlocker quiet(editor_);
        editor_->setPlainText(model.editorText);
    }
    savedNote_->setText(localized("Changes are saved automatically."));
    reset_->setText(localized("Reset to Default"));

    appsSection_->setTitle(localized("Supported Apps"));
    noApps_->setText(localized("No supported apps installed for this category."));
    // The note and the chips exclude each other, so the section is not left blank.
    noApps_->setVisible(model.apps.empty());
    chipsBox_->setVisible(!model.apps.empty());
    // Chips are rebuilt on each render. removeWidget takes the chip's item out of the FlowLayout
    // through takeAt; hiding covers the time until deleteLater takes effect.
    for (QWidget* chip : chips_) {
        chipsLayout_->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    chips_.clear();
    for (const ResolvedApp& app : model.apps) {
        // The chip owns its icon and name labels, so deleting the chip later removes them too.
        auto* chip = makeOwned<FilledBox>(chipsBox_);
        auto* chipLayout = makeOwned<QHBoxLayout>(chip);
        chipLayout->setContentsMargins(6, 4, 6, 4);
        chipLayout->setSpacing(4);
        auto* icon = makeOwned<QLabel>(chip);
        icon->setPixmap(roundedAppIcon(app.icon, 20));
        icon->setFixedSize(20, 20);
        auto* name = makeOwned<QLabel>(app.name, chip);
        // Lets findChild tell the text label from the icon, which is a QLabel as well.
        name->setObjectName(QStringLiteral("name"));
        name->setFont(ViewKitStyle::captionFont());
        chipLayout->addWidget(icon);
        chipLayout->addWidget(name);
        chipsLayout_->addWidget(chip);
        chips_.push_back(chip);
    }
}

}  // namespace dictova

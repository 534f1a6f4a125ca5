/*
 * Builds the fixed-size language screen and ties it to the store in one loop: a click sends an
 * action, the store's new state comes back through the subscription, and render sets the checks
 * from it. The cells stand in the order of UILanguages::allCases, and render relies on that order
 * to match a cell to its language. Showing the window for the first time also sends the Task
 * action. A language change rewrites only the fixed texts.
 */
#include "ui/app/OnboardingWindow.h"

#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>
#include <QWindow>

#include "core/records/UILanguage.h"
#include "platform/x11/X11WindowFunctions.h"
#include "ui/common/Localization.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

namespace {

// A cell: flag and name on one line, a rounded frame; the selected one is tinted and ringed
// in the accent colour.
const char* cellStyle =
    "QPushButton { border: 1px solid rgba(128,128,128,38); border-radius: 8px;"
    " padding: 10px 8px; background: palette(button); text-align: center; }"
    "QPushButton:checked { border: 2px solid palette(highlight);"
    " background: rgba(48,140,198,31); }";

}  // namespace

OnboardingWindow::OnboardingWindow(Store<OnboardingFeature> store) : store_(std::move(store)) {
    // CustomizeWindowHint drops the default title bar buttons, and WindowTitleHint then brings
    // back the bar alone.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QString());
    setFixedSize(620, 720);

    auto* layout = new QVBoxLayout(this);  // owned by this window, as are the widgets below
    layout->setContentsMargins(48, 0, 48, 0);
    layout->setSpacing(24);
    layout->addStretch(1);

    globe_ = new QLabel(this);
    globe_->setAlignment(Qt::AlignCenter);
    // The pixmap is made for the screen's pixel ratio: at a ratio of 2, the 56-point globe holds
    // 112 pixels a side and stays sharp.
    globe_->setPixmap(SymbolIcons::icon("globe"_symbol, ViewKitStyle::accent())
                          .pixmap(QSize(globeSize, globeSize), devicePixelRatioF()));
    layout->addWidget(globe_);

    auto* heading = new QVBoxLayout();
    heading->setSpacing(6);
    title_ = new QLabel(this);
    title_->setObjectName("title");
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    subtitle_ = new QLabel(this);
    subtitle_->setAlignment(Qt::AlignCenter);
    subtitle_->setWordWrap(true);
    subtitle_->setForegroundRole(QPalette::PlaceholderText);
    heading->addWidget(title_);
    heading->addWidget(subtitle_);
    layout->addLayout(heading);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    int index = 0;
    for (const UILanguage language : UILanguages::allCases) {
        // Flag and name are read by pointer and length, so neither has to end in a null character.
        const QString label =
            QString::fromUtf8(flag(language).data(), flag(language).size()) + QStringLiteral("  ") +
            QString::fromUtf8(nativeName(language).data(), nativeName(language).size());
        auto* cell = new QPushButton(label, this);
        cell->setCheckable(true);
        cell->setFlat(true);
        cell->setStyleSheet(cellStyle);
        // An explicit minimum replaces the one the label would ask for, so a long language name
        // cannot widen its column. The margins leave 524 of 620, and less two gaps of 10 that is
        // 168 for each column.
        cell->setMinimumWidth(10);
        // Keeps the cells out of the Tab order, and a click on one does not take the keyboard
        // focus.
        cell->setFocusPolicy(Qt::NoFocus);
        // The store's answer sets every cell's check, this one's included.
        connect(cell, &QPushButton::clicked, this,
                [this, language] { store_.send(OnboardingFeature::SelectLanguage{language}); });
        // Fills the grid row by row: index 4 goes to row 1, column 1.
        grid->addWidget(cell, index / 3, index % 3);
        cells_.push_back(cell);
        ++index;
    }
    for (int column = 0; column < 3; ++column) {
        grid->setColumnStretch(column, 1);
    }
    layout->addLayout(grid);

    continue_ = new QPushButton(this);
    continue_->setObjectName("continue");
    continue_->setDefault(true);
    continue_->setMinimumHeight(36);
    continue_->setMinimumWidth(140);
    connect(continue_, &QPushButton::clicked, this,
            [this] { store_.send(OnboardingFeature::ContinueButtonTapped{}); });
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addStretch(1);
    buttonRow->addWidget(continue_);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);
    // Takes the layout's own spacing off the 32, so with a spacing of 24 this spacer is 8 high.
    layout->addSpacing(32 - layout->spacing());
    layout->addStretch(1);

    // The labels and the button were created without text and get it here, so this call has to
    // come after all three exist.
    retranslate();
    subscription_ =
        store_.subscribe([this](const OnboardingFeature::State& state) { render(state); });
    // Shows the current selection from the start, without waiting for the state to change. The
    // cells must be in place by now.
    render(store_.state());
}

// Qt sends LanguageChange when its translators change, so an open window switches language without
// being rebuilt.
void OnboardingWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void OnboardingWindow::retranslate() {
    title_->setText(localized("Choose Your Language"));
    subtitle_->setText(localized("Select the language for the app interface"));
    continue_->setText(localized("Continue"));
}

// Members are destroyed in reverse order of declaration, so the subscription goes before the store
// and the list of cells its callback uses. The child widgets are deleted later, by the QWidget
// base.
OnboardingWindow::~OnboardingWindow() = default;

void OnboardingWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The preferred language is chosen when the screen first appears.
    if (!sentTask_) {
        // Show events come again each time the window is shown after being hidden; the flag limits
        // this block to the first. It is set before the send, so a show event during the send does
        // not repeat it.
        sentTask_ = true;
        // The window is left only through Continue: the window manager offers no close,
        // minimise, maximise or resize (the native window exists now, before it is mapped).
        if (QWindow* native = windowHandle()) {
            X11WindowFunctions::allowMovingOnly(*native);
        }
        store_.send(OnboardingFeature::Task{});
    }
}

// Sets every cell, which also clears the one selected before. setChecked does not emit clicked, so
// rendering sends no action back to the store.
void OnboardingWindow::render(const OnboardingFeature::State& state) {
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        cells_[i]->setChecked(UILanguages::allCases[i] == state.selectedLanguage);
    }
}

}  // namespace dictova

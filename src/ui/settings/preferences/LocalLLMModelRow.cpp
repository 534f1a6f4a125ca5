/*
 * Works out what one model row shows, draws it, and turns clicks into store actions.
 * presentLocalLLMModelRow is where the texts, the action area, the menu entries and the right to
 * select are decided. render keeps that result in model_, and the painting, button, mouse and menu
 * code read it from there, so what the user can do follows the last rendered model. The row does
 * not change its own selection or progress: it sends an action and shows the outcome when render
 * is called with a new model.
 */
#include "ui/settings/preferences/LocalLLMModelRow.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/common/WrappingLabel.h"
#include "ui/settings/models/FormattedText.h"
#include "ui/settings/preferences/CircularProgress.h"

namespace dictova {

namespace {

using Feature = SettingsFeature;
using Row = LocalLLMModelRowModel;

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Gives the retry and download buttons one look. The 24 by 24 size equals that of actionHolder_,
// and the 18 pixel icon leaves 3 pixels on each side.
QToolButton* symbolButton(Symbol symbol, const QColor& colour, QWidget* parent) {
    auto* button = makeOwned<QToolButton>(parent);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcons::icon(symbol, colour));
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(24, 24);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

QString localLLMDownloadTooltip(double progress) {
    // Converting NaN or infinity to an integer is undefined, so a progress that is not finite
    // counts as 0. Truncation means 0.429 gives 42 and 0.999 gives 99, so 100 appears only once
    // the progress reaches 1.
    const double percent = std::isfinite(progress) ? std::trunc(progress * 100) : 0;
    return formattedText("Downloading… %lld%%", {QString::number(static_cast<long long>(percent))});
}

// The texts are put into the interface language and number format here, not in render, so a
// language change needs a new call to this function and not just a repaint.
LocalLLMModelRowModel presentLocalLLMModelRow(const LocalLLMModelInfo& model,
                                              const SettingsFeature::State& state) {
    Row row;
    row.modelId = model.modelId;
    row.displayName = text(model.displayName);
    row.quantization = text(model.quantization);
    row.parameters = text(model.parameters);
    // One decimal is kept even for whole numbers, and the default locale picks the separator: 8
    // becomes "8.0" or "8,0".
    row.memory = formattedText("%@ GB RAM", {QLocale().toString(model.recommendedRAMGB, 'f', 1)});
    if (model.subtitle) {
        row.subtitle = text(*model.subtitle);
    }
    row.storageSize = localizedSize(text(model.storageSize));
    row.isSelected = state.dictovaSettings.get().aiEnhanceLocalModelId == model.modelId;

    // Both tests are needed: the flag alone could belong to another model's download, and an id
    // alone does not count as a running download.
    const bool downloadingThis =
        state.isDownloadingLocalLLM && state.downloadingLocalLLMModelId == model.modelId;
    const auto& health = model.healthStatus.value();
    const bool downloaded = std::holds_alternative<LocalLLMHealthStatus::Downloaded>(health);
    // The first match wins, and the running download comes first. A model whose health still says
    // Failed therefore shows progress, not the retry button, while it is being downloaded again.
    if (downloadingThis) {
        row.actionArea = Row::ActionArea::progress;
        row.progress = state.localLLMDownloadProgress;
        row.tooltip = localLLMDownloadTooltip(state.localLLMDownloadProgress);
    } else if (const auto* failed = std::get_if<LocalLLMHealthStatus::Failed>(&health)) {
        row.actionArea = Row::ActionArea::retry;
        row.tooltip = formattedText("Failed: %@. Tap to retry.", {text(failed->message)});
    } else if (downloaded) {
        row.actionArea = Row::ActionArea::downloaded;
        row.tooltip = localized("Downloaded");
    } else {
        // Not downloaded, incomplete, or marked downloading while the running download is
        // another model's.
        row.actionArea = Row::ActionArea::download;
        row.tooltip = localized("Download");
    }
    // This follows the health status and not the action area, so a model that counts as downloaded
    // stays selectable even while a download of it is running.
    row.pressSelects = downloaded;
    // Entries are added in the order the menu shows them. A running download gives cancel and
    // show, a downloaded model gives show and delete, and a model that is neither gets an empty
    // list, for which contextMenuEvent opens nothing.
    if (downloadingThis) {
        row.menu.push_back(Row::MenuItem::cancelDownload);
    }
    if (downloaded || downloadingThis) {
        row.menu.push_back(Row::MenuItem::showInFinder);
    }
    if (downloaded) {
        row.menu.push_back(Row::MenuItem::deleteModel);
    }
    return row;
}

// Creates the child widgets once; render later changes only their contents and which action page
// is on top.
LocalLLMModelRow::LocalLLMModelRow(Store<SettingsFeature> store, QWidget* parent)
    : QFrame(parent), store_(std::move(store)) {
    setCursor(Qt::PointingHandCursor);
    auto* layout = makeOwned<QHBoxLayout>(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);

    mark_ = makeOwned<QLabel>(this);
    mark_->setFixedSize(20, 20);
    layout->addWidget(mark_);

    auto* texts = makeOwned<QVBoxLayout>();
    texts->setSpacing(4);
    auto* title = makeOwned<QHBoxLayout>();
    title->setSpacing(6);
    name_ = makeOwned<WrappingLabel>(this);
    name_->setFont(ViewKitStyle::headlineFont());
    badge_ = makeOwned<QLabel>(this);
    QFont badgeFont = ViewKitStyle::caption2Font();
    badgeFont.setWeight(QFont::DemiBold);
    badge_->setFont(badgeFont);
    // QColor::alpha() runs from 0 to 255, not from 0 to 1, and the integer goes into rgba() on
    // that scale.
    const QColor badgeFill = ViewKitStyle::withOpacity(ViewKitStyle::secondaryText(), 0.6);
    badge_->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(%1,%2,%3,%4);"
                                         " border-radius: 3px; padding: 1px 5px; }")
                              .arg(badgeFill.red())
                              .arg(badgeFill.green())
                              .arg(badgeFill.blue())
                              .arg(badgeFill.alpha()));
    title->addWidget(name_);
    title->addWidget(badge_, 0, Qt::AlignTop);
    title->addStretch(1);
    texts->addLayout(title);
    details_ = makeOwned<WrappingLabel>(this);
    details_->setFont(ViewKitStyle::caption2Font());
    // render composes this label from coloured spans, so the format is fixed to rich text instead
    // of being guessed from the content.
    details_->setTextFormat(Qt::RichText);
    texts->addWidget(details_);
    // The text column is the only one with a stretch factor, so it takes the spare width and
    // pushes the size and action columns to the right edge.
    layout->addLayout(texts, 1);
    layout->addSpacing(12);

    storage_ = makeOwned<QLabel>(this);
    storage_->setFont(ViewKitStyle::subheadlineFont());
    ViewKitStyle::setTextColour(storage_, ViewKitStyle::secondaryText());
    // A fixed width keeps the sizes of different rows lined up, however long each text is.
    storage_->setFixedWidth(72);
    storage_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(storage_);

    actionHolder_ = makeOwned<QWidget>(this);
    actionHolder_->setFixedSize(24, 24);
    actions_ = makeOwned<QStackedLayout>(actionHolder_);
    // The stacked layout fills its area with the current page, so the progress ring sits in a box
    // that can centre it at its own size.
    auto* progressBox = makeOwned<QWidget>(actionHolder_);
    auto* progressLayout = makeOwned<QHBoxLayout>(progressBox);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progress_ = makeOwned<CircularProgress>(progressBox);
    progressLayout->addWidget(progress_, 0, Qt::AlignCenter);
    retry_ = symbolButton("exclamationmark.circle"_symbol, ViewKitStyle::red(), actionHolder_);
    downloaded_ = makeOwned<QLabel>(actionHolder_);
    downloaded_->setAlignment(Qt::AlignCenter);
    downloaded_->setPixmap(
        SymbolIcons::icon("checkmark.circle.fill"_symbol, ViewKitStyle::green()).pixmap(18, 18));
    download_ = symbolButton("arrow.down.circle"_symbol, {}, actionHolder_);
    // The order of these calls sets the page numbers that render passes to setCurrentIndex: 0
    // progress, 1 retry, 2 downloaded, 3 download. Change both places together.
    actions_->addWidget(progressBox);
    actions_->addWidget(retry_);
    actions_->addWidget(downloaded_);
    actions_->addWidget(download_);
    layout->addWidget(actionHolder_);

    // Retry and download send the same action. The handlers read model_.modelId at the moment of
    // the click, because the id is still empty while the constructor runs.
    connect(retry_, &QToolButton::clicked, this,
            [this] { send(Feature::DownloadLocalLLMModel{model_.modelId}); });
    connect(download_, &QToolButton::clicked, this,
            [this] { send(Feature::DownloadLocalLLMModel{model_.modelId}); });
}

void LocalLLMModelRow::render(const LocalLLMModelRowModel& model) {
    // Stored first, since the painting, the buttons and the menu work from model_ and not from the
    // widgets.
    model_ = model;
    mark_->setPixmap(
        (model.isSelected
             ? SymbolIcons::icon("largecircle.fill.circle"_symbol, ViewKitStyle::blue())
             : SymbolIcons::icon("circle"_symbol, ViewKitStyle::secondaryText()))
            .pixmap(18, 18));
    name_->setText(model.displayName);
    badge_->setText(model.quantization);
    // HexArgb keeps the alpha channel, which the shorter "#RRGGBB" form would drop.
    const QString secondary = ViewKitStyle::secondaryText().name(QColor::HexArgb);
    const QString tertiary = ViewKitStyle::tertiaryText().name(QColor::HexArgb);
    auto part = [](const QString& colour, const QString& value) {
        // Escaping keeps characters such as "<" or "&" in a model's text from being read as
        // markup. The two-argument arg() fills both places in one pass, so a "%1" inside the value
        // is left as it is.
        return QStringLiteral("<span style=\"color:%1\">%2</span>")
            .arg(colour, value.toHtmlEscaped());
    };
    // Non-breaking spaces are used because rich text folds a run of ordinary spaces into one.
    const QString dot = QStringLiteral("&nbsp;&nbsp;") + part(tertiary, QStringLiteral("·")) +
                        QStringLiteral("&nbsp;&nbsp;");
    QString details = part(secondary, model.parameters) + dot + part(secondary, model.memory);
    if (model.subtitle) {
        details += dot + part(secondary, *model.subtitle);
    }
    details_->setText(details);
    storage_->setText(model.storageSize);

    switch (model.actionArea) {
        case Row::ActionArea::progress:
            progress_->setValue(model.progress);
            actions_->setCurrentIndex(0);
            break;
        case Row::ActionArea::retry:
            actions_->setCurrentIndex(1);
            break;
        case Row::ActionArea::downloaded:
            actions_->setCurrentIndex(2);
            break;
        case Row::ActionArea::download:
            actions_->setCurrentIndex(3);
            break;
    }
    actionHolder_->setToolTip(model.tooltip);
    // This has to follow the switch, because currentWidget() is the page just chosen. Holder and
    // page both get the tooltip, so it appears wherever the pointer rests in the area.
    actions_->currentWidget()->setToolTip(model.tooltip);
    // The row's own background and border depend on isSelected, and changing the child widgets
    // does not by itself ask for them to be redrawn.
    update();
}

// Decides by model_, which render sets together with the visible page, so the button returned is
// the one on top.
QToolButton* LocalLLMModelRow::actionButton() const {
    if (model_.actionArea == Row::ActionArea::retry) {
        return retry_;
    }
    if (model_.actionArea == Row::ActionArea::download) {
        return download_;
    }
    return nullptr;
}

// While a download runs this is the box around the progress ring, not the ring itself.
QWidget* LocalLLMModelRow::actionArea() const {
    return actions_->currentWidget();
}

std::unique_ptr<QMenu> LocalLLMModelRow::makeContextMenu() {
    // The menu is not the row's, and its items hold their own copy of the store: a store change
    // during the menu's event loop may delete the row, and the chosen item still applies.
    auto menu = std::make_unique<QMenu>();
    // The id is copied because model_ goes away with the row, which the menu may outlive.
    const std::string id = model_.modelId;
    // This local send hides the member function of the same name on purpose: it captures a copy of
    // the store and not the row's this pointer.
    const auto send = [store = store_](SettingsFeature::Action action) {
        store.send(std::move(action));
    };
    for (const auto item : model_.menu) {
        switch (item) {
            case Row::MenuItem::cancelDownload:
                menu->addAction(localized("Cancel Download"), menu.get(),
                                [send] { send(Feature::CancelLocalLLMDownload{}); });
                break;
            case Row::MenuItem::showInFinder:
                menu->addAction(localized("Show in Finder"), menu.get(),
                                [send, id] { send(Feature::OpenLocalLLMModelLocation{id}); });
                break;
            case Row::MenuItem::deleteModel:
                menu->addSeparator();
                menu->addAction(localized("Delete"), menu.get(),
                                [send, id] { send(Feature::DeleteLocalLLMModel{id}); });
                break;
        }
    }
    return menu;
}

void LocalLLMModelRow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one pixel pen is centred on its path, so the half pixel inset keeps the whole line inside
    // the widget: at a width of 100 the path runs from 0.5 to 99.5 and the line covers 0 to 100.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, 10, 10);
    const QColor blue = ViewKitStyle::blue();
    painter.fillPath(shape, model_.isSelected ? ViewKitStyle::withOpacity(blue, 0.08)
                                              : ViewKitStyle::controlBackground());
    painter.setPen(QPen(model_.isSelected ? ViewKitStyle::withOpacity(blue, 0.35)
                                          : ViewKitStyle::withOpacity(QColor(Qt::gray), 0.18),
                        1));
    painter.drawPath(shape);
    QFrame::paintEvent(event);
}

// Acting on release, and only inside the row, lets the user cancel by dragging away before letting
// go. The tool buttons accept left clicks themselves, so pressing download or retry does not also
// select the model.
void LocalLLMModelRow::mouseReleaseEvent(QMouseEvent* event) {
    // Only a downloaded model can be chosen; pressing any other row does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        model_.pressSelects) {
        send(Feature::SelectLocalLLMModel{model_.modelId});
    }
    QFrame::mouseReleaseEvent(event);
}

// exec runs a nested event loop in which the row may be deleted, so afterwards only the event and
// the local menu are used, no members. The event is accepted even when no menu opens, which keeps
// it from passing to the parent.
void LocalLLMModelRow::contextMenuEvent(QContextMenuEvent* event) {
    auto menu = makeContextMenu();
    if (!menu->isEmpty()) {
        menu->exec(event->globalPos());
    }
    event->accept();
}

}  // namespace dictova

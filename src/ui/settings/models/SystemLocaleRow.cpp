/*
 * Draws one language pack from a view model fixed at construction and turns clicks and the context
 * menu into actions for the send function. The widgets are set up once and never updated from a
 * later state, so a change such as a finished download needs a new row. The busy mark and the
 * status symbol share one small box, with exactly one of them shown.
 */
#include "ui/settings/models/SystemLocaleRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

namespace {

constexpr int symbolPixels = 18;

// A turning arc for work whose share is unknown.
class BusyMark : public QWidget {
  public:
    // The timer is both a member and a child. Members are destroyed before the QWidget base, so it
    // has left the list of children before the base deletes them.
    explicit BusyMark(QWidget* parent) : QWidget(parent), timer_(this) {
        setFixedSize(16, 16);
        timer_.setInterval(80);
        connect(&timer_, &QTimer::timeout, this, [this] {
            // Twelve steps of 30 degrees at 80 ms each make a full turn in 960 ms; the remainder
            // keeps the angle below 360.
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }
    bool isTurning() const { return timer_.isActive(); }

  protected:
    // Ticks only while shown, so a mark in a closed group or on a hidden page causes no repaints.
    void showEvent(QShowEvent* event) override {
        timer_.start();
        QWidget::showEvent(event);
    }
    void hideEvent(QHideEvent* event) override {
        timer_.stop();
        QWidget::hideEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ViewKitStyle::secondaryText(), 2.0, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the negative start makes
        // the mark turn clockwise: 30 degrees becomes -480. The inset keeps the round pen inside
        // the widget.
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
    }

  private:
    QTimer timer_;
    int angle_ = 0;
};

}  // namespace

SystemLocaleRow::SystemLocaleRow(SystemLocaleRowViewModel model, Send send, QWidget* parent)
    : ListRow(parent), model_(std::move(model)), send_(std::move(send)) {
    auto* row = makeOwned<QHBoxLayout>(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);

    auto* radio = makeOwned<QLabel>(this);
    // Not being installed outranks being selected: a chosen pack that is missing gets the filled
    // circle, but in faint grey.
    const QColor radioColour = !model_.installed ? ViewKitStyle::withOpacity(QColor(Qt::gray), 0.3)
                               : model_.selected ? ViewKitStyle::blue()
                                                 : ViewKitStyle::secondaryText();
    radio->setPixmap(
        SymbolIcons::icon(model_.selected ? "largecircle.fill.circle"_symbol : "circle"_symbol,
                          radioColour)
            .pixmap(symbolPixels, symbolPixels));
    radio->setFixedSize(symbolPixels, symbolPixels);
    row->addWidget(radio);

    auto* name = makeOwned<QLabel>(this);
    name->setFont(ViewKitStyle::headlineFont());
    name->setTextFormat(Qt::PlainText);
    // The recogniser names its languages in English; other interface languages name them in
    // their own words.
    const QString localName = languageDisplayName(model_.id);
    name->setText(localName.isEmpty() ? model_.displayName : localName);
    // The name's own width is ignored, so a long one cannot widen the row; it takes the space left
    // over, down to 40 pixels.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setMinimumWidth(40);
    if (!model_.installed) {
        ViewKitStyle::setTextColour(name, ViewKitStyle::secondaryText());
    }
    row->addWidget(name, 1);
    row->addSpacing(12);

    auto* status = makeOwned<QWidget>(this);
    status->setFixedSize(24, 24);
    auto* statusLayout = makeOwned<QHBoxLayout>(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setAlignment(Qt::AlignCenter);
    spinner_ = makeOwned<BusyMark>(status);
    auto* mark = makeOwned<QLabel>(status);
    mark->setFixedSize(symbolPixels, symbolPixels);
    statusLayout->addWidget(spinner_);
    statusLayout->addWidget(mark);
    spinner_->setVisible(model_.downloading);
    mark->setVisible(!model_.downloading);
    if (!model_.downloading) {
        mark->setPixmap(
            (model_.installed
                 ? SymbolIcons::icon("checkmark.circle.fill"_symbol, ViewKitStyle::green())
                 : SymbolIcons::icon("arrow.down.circle"_symbol, ViewKitStyle::blue()))
                .pixmap(symbolPixels, symbolPixels));
    }
    row->addWidget(status);
}

void SystemLocaleRow::fillContextMenu(QMenu& menu) const {
    if (!model_.installed) {
        return;
    }
    QAction* remove = menu.addAction(SymbolIcons::icon("trash"_symbol, ViewKitStyle::red()),
                                     localized("Delete Language Pack"));
    // Copies of the function and the id are captured, not the row, so the item still works if the
    // list is rebuilt while the menu is open. The connection ends with the menu.
    connect(remove, &QAction::triggered, &menu,
            [send = send_, id = model_.id] { send(SystemASRFeature::DeleteLocale{id}); });
}

bool SystemLocaleRow::showsProgress() const {
    // Asks whether the mark was hidden on purpose, not whether it is on screen, so a download
    // inside a closed group still counts.
    return !spinner_->isHidden();
}

void SystemLocaleRow::clicked() {
    // No action comes back while the pack downloads, so repeated clicks do not ask for it twice.
    if (auto action = SystemASRPresenter::clickAction(model_)) {
        send_(std::move(*action));
    }
}

}  // namespace dictova

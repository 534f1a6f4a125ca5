/*
 * Shows the space taken by models against the free space, as a painted bar above a legend of two
 * labels. The two byte counts are the only source: the labels hold texts made from them, while the
 * bar asks its owner for the fill width each time it paints. New figures therefore need both new
 * texts and a repaint, whereas a language change needs only the texts.
 */
#include "ui/settings/models/StorageInfoView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/common/Owned.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/settings/models/FormattedText.h"

namespace dictova {

namespace {

// The track and the filled part of the storage bar. The fill is computed at paint time from the
// owner's figures and the bar's current width, so a resize needs no extra bookkeeping.
class Bar : public QWidget {
  public:
    Bar(const StorageInfoView& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        setFixedHeight(StorageInfoView::barHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 3, 3);
        painter.fillPath(track, ViewKitStyle::withOpacity(ViewKitStyle::secondaryText(), 0.15));
        const double fill = owner_.barFillWidth();
        // With a zero width only the track is drawn.
        if (fill > 0) {
            QPainterPath used;
            used.addRoundedRect(QRectF(0, 0, fill, height()), 3, 3);
            painter.fillPath(used, ViewKitStyle::withOpacity(ViewKitStyle::accent(), 0.7));
        }
    }

  private:
    const StorageInfoView& owner_;
};

// The legend's marker, in the same accent colour and opacity as the filled part of the bar, which
// ties the models label to it.
class Dot : public QWidget {
  public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ViewKitStyle::withOpacity(ViewKitStyle::accent(), 0.7));
        painter.drawEllipse(QRectF(rect()));
    }
};

}  // namespace

StorageInfoView::StorageInfoView(std::uint64_t modelsBytes, std::uint64_t diskAvailableBytes,
                                 QWidget* parent)
    : QWidget(parent), modelsBytes_(modelsBytes), diskAvailableBytes_(diskAvailableBytes) {
    auto* column = makeOwned<QVBoxLayout>(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(6);
    // The view is still under construction here; Bar's constructor only stores the reference and
    // uses it later, when painting. As the view is also the parent, the bar does not outlive it.
    bar_ = makeOwned<Bar>(*this, this);
    column->addWidget(bar_);
    auto* legend = makeOwned<QHBoxLayout>();
    legend->setSpacing(4);
    legend->addWidget(makeOwned<Dot>(this), 0, Qt::AlignVCenter);
    models_ = makeOwned<QLabel>(this);
    available_ = makeOwned<QLabel>(this);
    for (QLabel* label : {models_, available_}) {
        label->setFont(ViewKitStyle::caption2Font());
        ViewKitStyle::setTextColour(label, ViewKitStyle::secondaryText());
    }
    legend->addWidget(models_);
    legend->addStretch(1);
    legend->addWidget(available_);
    column->addLayout(legend);
    // Comes last because it writes to both labels.
    refreshTexts();
}

void StorageInfoView::setFigures(std::uint64_t modelsBytes, std::uint64_t diskAvailableBytes) {
    modelsBytes_ = modelsBytes;
    diskAvailableBytes_ = diskAvailableBytes;
    refreshTexts();
    // The labels repaint themselves when their text changes; the bar paints from the owner's
    // figures and has to be told.
    bar_->update();
}

double StorageInfoView::fillWidth(std::uint64_t modelsBytes, std::uint64_t diskAvailableBytes,
                                  double width) {
    // Each count is converted before the addition, so a large pair cannot wrap around as a 64-bit
    // integer sum would.
    const double total = static_cast<double>(modelsBytes) + static_cast<double>(diskAvailableBytes);
    if (total <= 0 || width <= 0) {
        return 0;
    }
    const double ratio = std::min(static_cast<double>(modelsBytes) / total, 1.0);
    // Zero models must return before the minimum below applies, or an empty store would show a
    // sliver of fill.
    if (ratio <= 0) {
        return 0;
    }
    // With 2 GB of models, 198 GB free and a width of 300, the ratio is 0.01 and the share 3,
    // which is raised to 4.
    return std::max(ratio * width, minimumFill);
}

double StorageInfoView::barFillWidth() const {
    return fillWidth(modelsBytes_, diskAvailableBytes_, bar_->width());
}

QString StorageInfoView::modelsText() const {
    return models_->text();
}

QString StorageInfoView::availableText() const {
    return available_->text();
}

void StorageInfoView::refreshTexts() {
    models_->setText(formattedText("Models %@", {formatByteCount(modelsBytes_)}));
    available_->setText(formattedText("%@ available", {formatByteCount(diskAvailableBytes_)}));
}

// The labels hold finished strings, so a language change has to build them again from the stored
// counts. The event still goes on to QWidget.
void StorageInfoView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        refreshTexts();
    }
    QWidget::changeEvent(event);
}

}  // namespace dictova

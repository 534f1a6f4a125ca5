#include "ui/settings/sections/HotKeyView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>

#include <algorithm>
#include <memory>

#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/ReduceMotion.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/settings/sections/KeyView.h"

namespace dictova {

std::string linuxKeyName(Modifier::Kind kind) {
    switch (kind) {
        case Modifier::Kind::command:
            return "Super";
        case Modifier::Kind::option:
            return "Alt";
        case Modifier::Kind::shift:
            return "Shift";
        case Modifier::Kind::control:
            return "Ctrl";
        case Modifier::Kind::fn:
            return "Fn";
    }
    return {};
}

HotKeyCaps hotKeyCaps(const Modifiers& modifiers, const std::optional<Key>& key, bool isActive) {
    HotKeyCaps caps;
    caps.isActive = isActive;
    if (modifiers.containsAllFour()) {
        // The four together read as one sign; an fn among them gets no cap of its own.
        caps.caps.push_back({"\u2726", "Super + Alt + Shift + Ctrl"});
    } else {
        for (const Modifier& modifier : modifiers.displayList()) {
            // Linux keyboards print the names, not the signs, on their modifier keys.
            caps.caps.push_back({linuxKeyName(modifier.kind), linuxKeyName(modifier.kind)});
        }
    }
    if (key) {
        caps.caps.push_back({keyDisplayName(*key), {}});
    } else if (modifiers.isEmpty()) {
        caps.isEmpty = true;
        caps.showsPlaceholder = isActive;
    }
    return caps;
}

HotKeyView::HotKeyView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* stack = makeOwned<QStackedLayout>(this);
    stack->setStackingMode(QStackedLayout::StackAll);

    auto* capsHolder = makeOwned<QWidget>(this);
    row_ = makeOwned<QHBoxLayout>(capsHolder);
    row_->setContentsMargins(8, 8, 8, 8);
    // The caps carry 3 points of shadow room on each side: 6 points between two caps.
    row_->setSpacing(0);
    emptyArea_ = makeOwned<QWidget>(capsHolder);
    emptyArea_->setFixedSize(KeyView::size + 2 * KeyView::shadowMargin,
                             KeyView::size + 2 * KeyView::shadowMargin);

    placeholder_ = makeOwned<QLabel>(this);
    placeholder_->setAlignment(Qt::AlignCenter);
    ViewKitStyle::setTextColour(placeholder_, ViewKitStyle::secondaryText());
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);

    stack->addWidget(placeholder_);
    stack->addWidget(capsHolder);
    capsHolder->raise();
    frames_.setInterval(16);
    connect(&frames_, &QTimer::timeout, this, [this] {
        const auto now = std::chrono::steady_clock::now();
        advance(std::chrono::duration<double>(now - lastFrame_).count());
        lastFrame_ = now;
    });
    rebuild(HotKeyCaps{{}, true, false, false});
}

void HotKeyView::setCaps(const HotKeyCaps& caps) {
    if (caps != caps_) {
        rebuild(caps);
    }
}

void HotKeyView::rebuild(const HotKeyCaps& caps) {
    // A view not on screen yet (a page being built) shows its first caps as they are.
    const bool animate = isVisible() && !ReduceMotion::isOn();
    std::vector<HotKeyCaps::Cap> shownBefore = caps_.caps;
    const bool placeholderBefore = caps_.showsPlaceholder;
    caps_ = caps;
    arrivals_.clear();
    while (QLayoutItem* taken = row_->takeAt(0)) {
        const std::unique_ptr<QLayoutItem> item(taken);  // the layout's item, not its widget
        if (QWidget* widget = item->widget(); widget != nullptr && widget != emptyArea_) {
            widget->hide();
            widget->deleteLater();
        }
    }
    row_->addStretch(1);
    for (const auto& cap : caps.caps) {
        auto* view =
            makeOwned<KeyView>(QString::fromStdString(cap.text), emptyArea_->parentWidget());
        view->setToolTip(QString::fromStdString(cap.tooltip));
        row_->addWidget(view);
        // A cap that was already shown stays; a new one comes in. Only the key's cap (the one
        // without a modifier's tooltip) comes without the blur.
        if (const auto kept = std::find(shownBefore.begin(), shownBefore.end(), cap);
            kept != shownBefore.end()) {
            shownBefore.erase(kept);
        } else if (animate) {
            auto arrival = std::make_unique<Arrival>();
            arrival->cap = view;
            arrival->blurs = !cap.tooltip.empty();
            arrival->presence.setTarget(0, false);
            arrival->presence.setTarget(1, true);
            arrivals_.push_back(std::move(arrival));
        }
    }
    emptyArea_->setVisible(caps.isEmpty);
    if (caps.isEmpty) {
        row_->addWidget(emptyArea_);
    }
    row_->addStretch(1);
    placeholder_->setText(localized("Enter a key combination"));
    placeholder_->setVisible(caps.showsPlaceholder);
    if (caps.showsPlaceholder && !placeholderBefore) {
        placeholderIn_.setTarget(0, false);
    }
    placeholderIn_.setTarget(caps.showsPlaceholder ? 1 : 0, animate && caps.showsPlaceholder);
    tint_.setTarget(caps.isActive ? 1 : 0, animate);
    present();
}

std::vector<double> HotKeyView::capPresences() const {
    std::vector<double> presences;
    for (int i = 0; i < row_->count(); ++i) {
        if (auto* key = dynamic_cast<KeyView*>(row_->itemAt(i)->widget())) {
            presences.push_back(key->presence());
        }
    }
    return presences;
}

bool HotKeyView::isSettled() const {
    return placeholderIn_.isSettled() && tint_.isSettled() &&
           std::all_of(arrivals_.begin(), arrivals_.end(),
                       [](const auto& arrival) { return arrival->presence.isSettled(); });
}

void HotKeyView::advance(double seconds) {
    placeholderIn_.step(seconds);
    tint_.step(seconds);
    for (auto& arrival : arrivals_) {
        arrival->presence.step(seconds);
    }
    present();
}

void HotKeyView::present() {
    for (const auto& arrival : arrivals_) {
        arrival->cap->setPresence(arrival->presence.value(), arrival->blurs);
    }
    std::erase_if(arrivals_, [](const auto& arrival) { return arrival->presence.isSettled(); });
    // The placeholder comes into focus as it fades in.
    const double placeholder = std::clamp(placeholderIn_.value(), 0.0, 1.0);
    QColor text = ViewKitStyle::secondaryText();
    text.setAlphaF(static_cast<float>(text.alphaF() * placeholder));
    ViewKitStyle::setTextColour(placeholder_, text);
    KeyView::setBlur(*placeholder_, (1 - placeholder) * 8);
    if (isSettled()) {
        frames_.stop();
    } else if (!frames_.isActive()) {
        lastFrame_ = std::chrono::steady_clock::now();
        frames_.start();
    }
    update();
}

std::vector<QString> HotKeyView::capTexts() const {
    std::vector<QString> texts;
    for (int i = 0; i < row_->count(); ++i) {
        if (auto* key = dynamic_cast<KeyView*>(row_->itemAt(i)->widget())) {
            texts.push_back(key->text());
        }
    }
    return texts;
}

bool HotKeyView::isPlaceholderShown() const {
    return !placeholder_->isHidden();
}

void HotKeyView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        placeholder_->setText(localized("Enter a key combination"));
    }
    QWidget::changeEvent(event);
}

void HotKeyView::paintEvent(QPaintEvent*) {
    // The tint follows its spring, so it may swing a little past full before it settles.
    const double tint = std::clamp(tint_.value(), 0.0, 1.5);
    if (tint <= 0.001) {
        return;  // the idle frame is invisible
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue = ViewKitStyle::blue();
    painter.setBrush(ViewKitStyle::withOpacity(blue, 0.1 * tint));
    painter.setPen(QPen(ViewKitStyle::withOpacity(blue, 0.2 * tint), 1.0));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

}  // namespace dictova

#include "ui/settings/sections/HotKeyView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>

#include <algorithm>
#include <memory>

#include "ui/common/KeyNames.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/ReduceMotion.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/settings/sections/KeyView.h"

namespace dictova {

namespace {

// Caps and tooltips hold English key names ("Super + Alt"); shown in the interface language.
QString shownKeyNames(const std::string& names) {
    QStringList shown;
    for (const QString& name : QString::fromStdString(names).split(QStringLiteral(" + "))) {
        shown << localized(name);
    }
    return shown.join(QStringLiteral(" + "));
}

}  // namespace

std::string linuxKeyName(Modifier::Kind kind) {
    // The desktop's names in the interface language (German desktops say Strg and Umschalt).
    return localized(KeyNames::modifier(kind)).toStdString();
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
            caps.caps.push_back(
                {KeyNames::modifier(modifier.kind), KeyNames::modifier(modifier.kind)});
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
    // The desktop asking for less motion mid-change ends the change.
    ReduceMotion::observe(this, [this](bool reduce) {
        if (reduce) {
            finishMotion();
        }
    });
}

void HotKeyView::setCaps(const HotKeyCaps& caps) {
    if (caps != caps_) {
        rebuild(caps);
    }
}

std::unique_ptr<HotKeyView::ShownCap> HotKeyView::takeCap(
    const HotKeyCaps::Cap& cap, bool animate, std::vector<std::unique_ptr<ShownCap>>& before) {
    const auto same = [&cap](const auto& shown) { return shown != nullptr && shown->cap == cap; };
    // A cap that was already shown stays where its spring is.
    if (const auto kept = std::find_if(before.begin(), before.end(), same); kept != before.end()) {
        return std::move(*kept);
    }
    // One on its way out turns round.
    if (const auto back = std::find_if(leaving_.begin(), leaving_.end(), same);
        back != leaving_.end()) {
        std::unique_ptr<ShownCap> shown = std::move(*back);
        leaving_.erase(back);
        shown->view->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        shown->view->raise();
        shown->presence.setTarget(1, animate);
        return shown;
    }
    auto shown = std::make_unique<ShownCap>();
    shown->cap = cap;
    shown->view = makeOwned<KeyView>(capText(cap), emptyArea_->parentWidget());
    if (!cap.tooltip.empty()) {
        shown->view->setToolTip(shownKeyNames(cap.tooltip));
    }
    // Only the key's cap (the one without a modifier's tooltip) comes without the blur.
    shown->blurs = !cap.tooltip.empty();
    shown->presence.setTarget(animate ? 0 : 1, false);
    shown->presence.setTarget(1, animate);
    return shown;
}

void HotKeyView::rebuild(const HotKeyCaps& caps) {
    // A view not on screen yet (a page being built) shows its first caps as they are.
    const bool animate = isVisible() && !ReduceMotion::isOn();
    const bool placeholderBefore = !placeholder_->isHidden();
    if (animate) {
        // The caps that leave do so from where they are drawn, so a cap added since the last
        // layout pass is placed first.
        row_->activate();
    }
    caps_ = caps;
    std::vector<std::unique_ptr<ShownCap>> before = std::move(shown_);
    shown_.clear();
    while (QLayoutItem* taken = row_->takeAt(0)) {
        // The layout's item only: the caps are kept or leave below.
        const std::unique_ptr<QLayoutItem> item(taken);
    }
    row_->addStretch(1);
    for (const auto& cap : caps.caps) {
        std::unique_ptr<ShownCap> shown = takeCap(cap, animate, before);
        row_->addWidget(shown->view);
        shown->view->show();
        shown_.push_back(std::move(shown));
    }
    // The caps no longer shown leave from where they stood, under the new ones.
    for (auto& gone : before) {
        if (gone == nullptr) {
            continue;
        }
        gone->view->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        gone->view->lower();
        gone->presence.setTarget(0, animate);
        leaving_.push_back(std::move(gone));
    }
    emptyArea_->setVisible(caps.isEmpty);
    if (caps.isEmpty) {
        row_->addWidget(emptyArea_);
    }
    row_->addStretch(1);
    placeholder_->setText(localized("Enter a key combination"));
    if (caps.showsPlaceholder) {
        if (!placeholderBefore) {
            placeholderIn_.setTarget(0, false);
        }
        placeholder_->show();
    }
    placeholderIn_.setTarget(caps.showsPlaceholder ? 1 : 0, animate);
    tint_.setTarget(caps.isActive ? 1 : 0, animate);
    if (isVisible()) {
        // The new caps stand in their places from the first frame, over the leaving ones.
        row_->activate();
    }
    if (!animate) {
        finishMotion();
    }
    present();
}

void HotKeyView::finishMotion() {
    for (auto& shown : shown_) {
        shown->presence.setTarget(1, false);
    }
    for (auto& gone : leaving_) {
        gone->presence.setTarget(0, false);
    }
    placeholderIn_.setTarget(placeholderIn_.target(), false);
    tint_.setTarget(tint_.target(), false);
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

std::vector<const KeyView*> HotKeyView::leavingCaps() const {
    std::vector<const KeyView*> caps;
    for (const auto& gone : leaving_) {
        caps.push_back(gone->view);
    }
    return caps;
}

bool HotKeyView::isSettled() const {
    const auto settled = [](const auto& shown) { return shown->presence.isSettled(); };
    return placeholderIn_.isSettled() && tint_.isSettled() &&
           std::all_of(shown_.begin(), shown_.end(), settled) &&
           std::all_of(leaving_.begin(), leaving_.end(), settled);
}

void HotKeyView::advance(double seconds) {
    placeholderIn_.step(seconds);
    tint_.step(seconds);
    for (auto& shown : shown_) {
        shown->presence.step(seconds);
    }
    for (auto& gone : leaving_) {
        gone->presence.step(seconds);
    }
    present();
}

void HotKeyView::present() {
    for (const auto& shown : shown_) {
        shown->view->setPresence(shown->presence.value(), shown->blurs);
    }
    for (const auto& gone : leaving_) {
        gone->view->setPresence(gone->presence.value(), gone->blurs);
    }
    // A cap that has gone is no longer drawn.
    std::erase_if(leaving_, [](const auto& gone) {
        if (!gone->presence.isSettled()) {
            return false;
        }
        gone->view->hide();
        gone->view->deleteLater();
        return true;
    });
    // The placeholder comes into focus as it fades in, and goes out of it as it fades out.
    const double placeholder = std::clamp(placeholderIn_.value(), 0.0, 1.0);
    QColor text = ViewKitStyle::secondaryText();
    text.setAlphaF(static_cast<float>(text.alphaF() * placeholder));
    ViewKitStyle::setTextColour(placeholder_, text);
    if (placeholderIn_.target() == 0 && placeholderIn_.isSettled()) {
        placeholder_->hide();
    }
    KeyView::setBlur(*placeholder_, placeholder_->isHidden() ? 0 : (1 - placeholder) * 8);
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

QString HotKeyView::capText(const HotKeyCaps::Cap& cap) {
    // A modifier's cap (the one with a tooltip) names its key; the key's cap shows the key.
    return cap.tooltip.empty() ? QString::fromStdString(cap.text) : shownKeyNames(cap.text);
}

void HotKeyView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        placeholder_->setText(localized("Enter a key combination"));
        for (auto& shown : shown_) {
            shown->view->setText(capText(shown->cap));
            if (!shown->cap.tooltip.empty()) {
                shown->view->setToolTip(shownKeyNames(shown->cap.tooltip));
            }
        }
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

/*
 * Shows a microphone card and an accessibility card, each with either a grant button or a check
 * mark, and below them a notice about input monitoring. The cards and the notice draw on different
 * sources: the cards use the statuses handed to the constructor, while the notice follows the
 * shared hotkey permission state. The presenter joins both into one model, and render applies it
 * to widgets that the constructor builds once. The buttons only send requests to the store.
 */
#include "ui/settings/sections/PermissionsSectionView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/common/InterfaceText.h"
#include "ui/common/Card.h"
#include "ui/common/ElidingLabel.h"
#include "ui/common/FormSection.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/StackingRow.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

namespace {
// Used for the card symbols, the check marks and the warning icon alike, so that they line up.
constexpr int iconSize = 16;

// What each permission means on this desktop.
constexpr const char* microphoneExplanation =
    "Records your voice through the sound server (PulseAudio or PipeWire).";
constexpr const char* accessibilityExplanation =
    "Hears the hotkey through X input events, types with synthetic keys and reads selected "
    "text through the accessibility bus (AT-SPI).";
}  // namespace

// One refusal outweighs a grant: granted with denied gives denied, while granted with
// notDetermined gives notDetermined. Only two grants give granted.
PermissionStatus combinedHotkeyPermission(PermissionStatus accessibility,
                                          PermissionStatus inputMonitoring) {
    if (accessibility == PermissionStatus::granted &&
        inputMonitoring == PermissionStatus::granted) {
        return PermissionStatus::granted;
    }
    if (accessibility == PermissionStatus::denied || inputMonitoring == PermissionStatus::denied) {
        return PermissionStatus::denied;
    }
    return PermissionStatus::notDetermined;
}

// Denied and undetermined look the same in the model, since each field only tests against granted.
// The card and the notice can differ: if the given statuses are all granted but the shared state
// reports input monitoring as denied, the check mark and the notice show together.
PermissionsSectionModel presentPermissionsSection(const SettingsFeature::State& state,
                                                  const SettingsPermissions& permissions) {
    // The values are matched to the model's fields by position. All three are bools, so a swapped
    // pair would still compile.
    return {permissions.microphone == PermissionStatus::granted,
            combinedHotkeyPermission(permissions.accessibility, permissions.inputMonitoring) ==
                PermissionStatus::granted,
            state.hotkeyPermissionState.get().inputMonitoring != PermissionStatus::granted};
}

PermissionsSectionView::PermissionsSectionView(Store<SettingsFeature> store,
                                               SettingsPermissions permissions, QWidget* parent)
    : SettingsSectionView(
          std::move(store),
          [permissions](const SettingsFeature::State& state) {
              // The statuses are captured by value, so they stay fixed for the life of this view;
              // showing changed ones on the cards takes a new view.
              return presentPermissionsSection(state, permissions);
          },
          parent) {
    section_ = addFormSection();

    auto* content = makeOwned<QWidget>();
    auto* contentLayout = makeOwned<QVBoxLayout>(content);
    contentLayout->setContentsMargins(0, 6, 0, 6);
    contentLayout->setSpacing(10);
    // The cards stand side by side while both titles fit whole beside their buttons, else
    // one above the other.
    auto* cards = makeOwned<StackingRow>(content);
    cards->setSpacing(12);
    microphone_ = makeCard(content, "mic.fill"_symbol, interfaceText("Microphone"));
    connect(microphone_.grant, &QPushButton::clicked, this,
            [this] { send(SettingsFeature::RequestMicrophone{}); });
    accessibility_ = makeCard(content, "accessibility"_symbol, interfaceText("Accessibility"));
    connect(accessibility_.grant, &QPushButton::clicked, this, [this] {
        // Both permissions the hotkey needs are asked for at once.
        send(SettingsFeature::RequestAccessibility{});
        send(SettingsFeature::RequestInputMonitoring{});
    });
    cards->addPart(microphone_.card, 1);
    cards->addPart(accessibility_.card, 1);
    // Gives the narrowest width at which the cards may stand side by side. As the shares are
    // equal, the wider need counts twice: needs of 180 and 220 with a spacing of 12 give 2 * 220 +
    // 12 = 452, whereas their plain sum, 412, would leave the wider card only 200. It is computed
    // on each call because the hints change with the language and with the swap of button and
    // check mark.
    cards->sideBySideWidth = [this, cards] {
        const auto needed = [](const CardParts& parts) {
            const QMargins margins = parts.card->content()->contentsMargins();
            return parts.titleLine->sizeHint().width() + margins.left() + margins.right();
        };
        // Both cards get the same share.
        return 2 * std::max(needed(microphone_), needed(accessibility_)) + cards->spacing();
    };
    contentLayout->addWidget(cards);

    auto* notice = makeOwned<Card>(content);
    notice->content()->setContentsMargins(12, 12, 12, 12);
    notice->content()->setSpacing(6);
    auto* noticeLine = makeOwned<QHBoxLayout>();
    auto* warningIcon = makeOwned<QLabel>(notice);
    warningIcon->setPixmap(
        SymbolIcons::icon("exclamationmark.triangle.fill"_symbol, QColor(255, 204, 0))
            .pixmap(iconSize, iconSize));
    noticeLine->addWidget(warningIcon, 0, Qt::AlignTop);
    noticeText_ = makeOwned<QLabel>(notice);
    noticeText_->setWordWrap(true);
    noticeLine->addWidget(noticeText_, 1);
    notice->content()->addLayout(noticeLine);
    openSettings_ = makeOwned<QPushButton>(notice);
    openSettings_->setDefault(false);
    // Inside a dialog a push button is auto-default, and Enter could press it; the grant buttons
    // switch this off too.
    openSettings_->setAutoDefault(false);
    QPalette prominent = openSettings_->palette();
    prominent.setColor(QPalette::Button, ViewKitStyle::accent());
    prominent.setColor(QPalette::ButtonText, Qt::white);
    openSettings_->setPalette(prominent);
    // Sends just the input monitoring request, without the accessibility request that the card's
    // button adds.
    connect(openSettings_, &QPushButton::clicked, this,
            [this] { send(SettingsFeature::RequestInputMonitoring{}); });
    notice->content()->addWidget(openSettings_, 0, Qt::AlignLeft);
    notice_ = notice;
    contentLayout->addWidget(notice_);
    section_->addRow(content);
    // Comes last because the first render reaches through both cards' parts and the notice.
    start();
}

// Builds a card with both the button and the check mark in place and no texts yet; render fills in
// the texts and shows one of the two. The returned pointers don't own the widgets, which belong to
// their Qt parents.
PermissionsSectionView::CardParts PermissionsSectionView::makeCard(QWidget* parent, Symbol symbol,
                                                                   const char* title) {
    CardParts parts;
    parts.card = makeOwned<Card>(parent);
    // Only the pointer is kept and it is read again on each render, so the title must outlive the
    // view, as a string literal does.
    parts.englishTitle = title;
    parts.card->content()->setContentsMargins(12, 8, 12, 8);
    parts.card->content()->setSpacing(4);
    auto* line = makeOwned<QHBoxLayout>();
    line->setSpacing(8);
    auto* icon = makeOwned<QLabel>(parts.card);
    icon->setFixedWidth(iconSize);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(
        SymbolIcons::icon(symbol, ViewKitStyle::secondaryText()).pixmap(iconSize, iconSize));
    line->addWidget(icon);
    parts.title = makeOwned<ElidingLabel>(parts.card);
    QFont medium = parts.title->font();
    medium.setWeight(QFont::Medium);
    parts.title->setFont(medium);
    line->addWidget(parts.title);
    line->addStretch(1);
    parts.granted = makeOwned<QLabel>(parts.card);
    parts.granted->setPixmap(
        SymbolIcons::icon("checkmark.circle.fill"_symbol, ViewKitStyle::green())
            .pixmap(iconSize, iconSize));
    line->addWidget(parts.granted);
    parts.grant = makeOwned<QPushButton>(parts.card);
    parts.grant->setAutoDefault(false);
    line->addWidget(parts.grant);
    parts.card->content()->addLayout(line);
    // Kept so that the side-by-side width can be measured from this line alone, leaving the
    // explanation out.
    parts.titleLine = line;
    parts.explanation = makeOwned<QLabel>(parts.card);
    ViewKitStyle::makeCaption(parts.explanation);
    parts.card->content()->addWidget(parts.explanation);
    // Takes up spare height, so the title line and explanation stay at the top when the card is
    // taller than its content.
    parts.card->content()->addStretch(1);
    return parts;
}

void PermissionsSectionView::render(const PermissionsSectionModel& model) {
    section_->setTitle(localized("Permissions"));
    // Runs the same steps for both cards. The tuples hold pointers to the card members, so the
    // loop works on the real parts and not on copies.
    for (auto [parts, granted, explanation] :
         {std::tuple{&microphone_, model.microphoneGranted, microphoneExplanation},
          std::tuple{&accessibility_, model.accessibilityGranted, accessibilityExplanation}}) {
        parts->title->setFullText(localized(parts->englishTitle));
        parts->grant->setText(localized("Grant"));
        parts->grant->setVisible(!granted);
        parts->granted->setVisible(granted);
        parts->explanation->setText(localized(explanation));
    }
    noticeText_->setText(
        localized("Input Monitoring is required so Dictova can listen for your hotkey."));
    openSettings_->setText(localized("Open Input Monitoring Settings"));
    notice_->setVisible(model.showsInputMonitoringNotice);
}

}  // namespace dictova

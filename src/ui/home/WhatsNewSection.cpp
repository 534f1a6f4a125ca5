#include "ui/home/WhatsNewSection.h"

#include <QVBoxLayout>

#include "ui/about/ChangelogView.h"
#include "ui/common/Card.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/SheetDialog.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

WhatsNewSection::WhatsNewSection(Send send, QWidget* parent)
    : QWidget(parent), send_(std::move(send)) {
    auto* layout = headedColumn(this, "sparkle"_symbol, header_);

    card_ = makeOwned<Card>(this);
    card_->content()->setContentsMargins(12, 12, 12, 12);
    card_->content()->setSpacing(8);
    entry_ = makeOwned<MarkdownView>(card_);
    // 13 points is the platform's body text on the desktop this card was first drawn for; here
    // the body text is the application font.
    entry_->setBaseFontSize(HomeStyle::bodyFont().pointSizeF());
    fullChangelog_ = makeOwned<QPushButton>(card_);
    fullChangelog_->setFont(ViewKitStyle::captionFont());
    fullChangelog_->setIcon(SymbolIcons::icon("doc.text"_symbol));
    fullChangelog_->setIconSize(QSize(12, 12));
    noChanges_ = makeOwned<QLabel>(card_);
    ViewKitStyle::makeCaption(noChanges_);
    card_->content()->addWidget(entry_);
    card_->content()->addWidget(fullChangelog_, 0, Qt::AlignLeft);
    card_->content()->addWidget(noChanges_);
    layout->addWidget(card_);
    connect(fullChangelog_, &QPushButton::clicked, this, [this] { setShowingFullChangelog(true); });
}

WhatsNewSection::~WhatsNewSection() = default;

void WhatsNewSection::setShowingFullChangelog(bool showing) {
    send_(HomeFeature::Binding::set("showingFullChangelog",
                                    &HomeFeature::State::showingFullChangelog, showing));
}

void WhatsNewSection::render(const WhatsNewViewModel& model) {
    header_->setText(localized("What's New"));
    const bool hasEntry = model.entry.has_value();
    entry_->setVisible(hasEntry);
    fullChangelog_->setVisible(hasEntry);
    noChanges_->setVisible(!hasEntry);
    if (hasEntry && *model.entry != entry_->markdown()) {
        entry_->setMarkdown(*model.entry);
    }
    fullChangelog_->setText(localized("View full changelog"));
    noChanges_->setText(localized("No recent changes."));
    if (sheet_) {
        sheet_->setDoneTitle(localized("Close"));
    }

    if (model.showingFullChangelog && !presented_) {
        presented_ = true;
        // A closed sheet writes false through the same binding the button wrote true with.
        sheet_ = std::make_unique<SheetDialog>(this, [this] { setShowingFullChangelog(false); });
        sheet_->setMinimumSize(sheetMinimumWidth, sheetMinimumHeight);
        fillSheet();
        sheet_->render(true);
    } else if (!model.showingFullChangelog && presented_) {
        presented_ = false;
        if (sheet_) {
            sheet_->render(false);
        }
    }
}

void WhatsNewSection::fillSheet() {
    // The same view the About tab opens, "Close" and all: the button ends the scrolled
    // document, so the sheet's own button stays out of sight.
    sheet_->doneButton()->hide();
    changelog_ = makeOwned<ChangelogView>([this] { sheet_->accept(); });
    sheet_->content()->addWidget(changelog_);
}

}  // namespace dictova

/*
 * Builds the About tab once, with its captions still empty, and leaves them to render(), which
 * runs at the end of the constructor and again on a language change. Clicks on the update button
 * and the links go out through the callbacks handed in. The changelog button flips a flag that
 * setShowingChangelog() stores and passes on to a sheet made on first use.
 */
#include "ui/about/AboutView.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/about/ChangelogView.h"
#include "ui/common/FormSection.h"
#include "ui/common/LabelRow.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/SheetDialog.h"
#include "ui/common/SymbolIcons.h"

namespace dictova {

const std::vector<AboutLink>& aboutLinks() {
    static const std::vector<AboutLink> links = {
        {"Official Website", "globe"_symbol, "https://dictova.app/"},
        {"Official Website (English)", "globe"_symbol, "https://dictova.app/en/"},
        {"Roadmap", "map"_symbol, "https://dictova.featurebase.app/"},
        {"Developer", "person.circle"_symbol, "https://www.linkedin.com/in/dictova/"},
        {"Contact", "envelope"_symbol, "mailto:hello@dictova.app"},
    };
    return links;
}

QString aboutVersionText(const std::string& version) {
    // Shown as the build gives it: no prefix, no build number, no translation.
    return version.empty() ? QStringLiteral("Unknown") : QString::fromStdString(version);
}

AboutView::AboutView(std::string version, std::function<void()> checkForUpdates,
                     std::function<void(const QString& url)> openLink, QWidget* parent)
    : QWidget(parent),
      versionValue_(std::move(version)),
      checkForUpdates_(std::move(checkForUpdates)),
      openLink_(std::move(openLink)) {
    auto* layout = makeOwned<QVBoxLayout>(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(18);

    auto* about = makeOwned<FormSection>(this);
    version_ = makeOwned<QLabel>();
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    check_ = makeOwned<QPushButton>();
    // No other line here sets versionTitle_, so render() depends on this call to fill it in before
    // writing its text; the same goes for changelogTitle_ below.
    about->addRow(makeOwned<LabelRow>("info.circle"_symbol,
                                      titleAndControls(versionTitle_, {version_, check_})));

    showChangelog_ = makeOwned<QPushButton>();
    about->addRow(makeOwned<LabelRow>("doc.text"_symbol,
                                      titleAndControls(changelogTitle_, {showChangelog_})));
    layout->addWidget(about);

    auto* linksSection = makeOwned<FormSection>(this);
    for (const AboutLink& link : aboutLinks()) {
        auto* button = makeOwned<QPushButton>(SymbolIcons::icon(link.symbol), QString());
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 0; }"));
        button->setCursor(Qt::PointingHandCursor);
        const QString url = QString::fromUtf8(link.url);
        // Whether the address opened is not reported.
        connect(button, &QPushButton::clicked, this, [this, url] {
            if (openLink_) {
                openLink_(url);
            }
        });
        linksSection->addRow(button);
        links_.push_back(button);
    }
    layout->addWidget(linksSection);
    layout->addStretch(1);

    // Always enabled: the update checker says itself when a check is already running.
    connect(check_, &QPushButton::clicked, this, [this] {
        if (checkForUpdates_) {
            checkForUpdates_();
        }
    });
    connect(showChangelog_, &QPushButton::clicked, this,
            [this] { setShowingChangelog(!showingChangelog_); });

    // This has to come before render(), which skips the section's title while the pointer is null.
    linksSection_ = linksSection;
    render();
}

AboutView::~AboutView() = default;

// The sheet is made on the first request to show it, then kept and used again; a request to close
// before that only stores false. When the sheet calls the function given to it, control comes back
// here with false, so the button, which sends the opposite of the flag, opens the sheet on its
// next click.
void AboutView::setShowingChangelog(bool showing) {
    showingChangelog_ = showing;
    if (showing && sheet_ == nullptr) {
        sheet_ = makeOwned<SheetDialog>(this, [this] { setShowingChangelog(false); });
        sheet_->doneButton()->hide();
        sheet_->resize(560, 480);
        // Dismissing the view accepts the dialog and leaves showingChangelog_ alone; clearing the
        // flag is the job of the callback above.
        changelog_ = makeOwned<ChangelogView>([this] { sheet_->accept(); });
        sheet_->content()->addWidget(changelog_);
    }
    if (sheet_ != nullptr) {
        sheet_->render(showing);
    }
}

void AboutView::render() {
    versionTitle_->setText(localized("Version"));
    version_->setText(aboutVersionText(versionValue_));
    check_->setText(localized("Check for Updates"));
    changelogTitle_->setText(localized("Changelog"));
    showChangelog_->setText(localized("Show Changelog"));
    // links_ was filled by walking aboutLinks() in order, so one index names the same link in
    // both: button 0 takes the title of entry 0.
    for (std::size_t i = 0; i < links_.size(); ++i) {
        links_[i]->setText(localized(aboutLinks()[i].title));
    }
    if (linksSection_ != nullptr) {
        linksSection_->setTitle(localized("Links"));
    }
}

void AboutView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        render();
    }
    QWidget::changeEvent(event);
}

}  // namespace dictova

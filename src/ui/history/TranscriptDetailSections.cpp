/*
 * Builds the widgets for a list of presented sections, once, in the constructor; there is no way
 * to update them, so changed details need a new object. Each section becomes a divider and a box
 * holding its title, then its rows, then its foldable texts. Titles and labels are translated
 * here, while values and folded texts are shown as the presenter supplied them. The helpers parent
 * what they make to the widget passed in and leave adding it to a layout to the caller.
 */
#include "ui/history/TranscriptDetailSections.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "ui/common/ElidingLabel.h"
#include "ui/common/HeadingLabel.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

namespace {

// A box named for the tests to find, its layout edge to edge.
template <class Layout>
std::pair<QWidget*, Layout*> namedBox(const char* name, QWidget* parent) {
    // Box and layout are returned together because callers fill the layout but hand on the box.
    auto* box = makeOwned<QWidget>(parent);
    box->setObjectName(name);
    auto* layout = makeOwned<Layout>(box);
    layout->setContentsMargins(0, 0, 0, 0);
    return {box, layout};
}

QFrame* divider(QWidget* parent) {
    auto* line = makeOwned<QFrame>(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain line frame is drawn in the palette's WindowText colour, so the text colour setter
    // also colours the line. With opaque window text its alpha comes to 0.6 * 0.3 = 0.18.
    ViewKitStyle::setTextColour(line,
                                ViewKitStyle::withOpacity(ViewKitStyle::secondaryText(), 0.3));
    return line;
}

QWidget* detailRow(const TranscriptDetailRow& row, QWidget* parent) {
    const auto [box, layout] = namedBox<QHBoxLayout>("detailRow", parent);
    auto* label = makeOwned<QLabel>(localized(row.label), box);
    label->setFont(ViewKitStyle::subheadlineFont());
    ViewKitStyle::setTextColour(label, ViewKitStyle::secondaryText());
    // Names of applications, vendors and models can be longer than the page is wide: the
    // value takes the width the label leaves and ends in "…", with the whole in its tooltip.
    auto* value = makeOwned<ElidingLabel>(box);
    value->setObjectName("value");
    value->setFont(ViewKitStyle::subheadlineFont());
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setFullText(row.value);
    layout->addWidget(label);
    // Only the value has a stretch factor, so extra width goes to it and the label keeps its own.
    layout->addWidget(value, 1);
    return box;
}

QWidget* disclosure(const TranscriptDisclosure& entry, QWidget* parent) {
    const auto [box, layout] = namedBox<QVBoxLayout>("disclosure", parent);
    layout->setSpacing(0);
    auto* toggle = makeOwned<QToolButton>(box);
    toggle->setText(localized(entry.title));
    toggle->setCheckable(true);
    // The closed state is set by hand here, as are the arrow and the hidden text below, because
    // the toggled handler runs only on a later change.
    toggle->setChecked(false);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setAutoRaise(true);
    toggle->setFont(ViewKitStyle::subheadlineFont());
    auto* text = makeOwned<QLabel>(entry.text, box);
    text->setObjectName("disclosedText");
    // Stops the label from guessing at rich text: a prompt containing "<b>" shows those characters
    // instead of turning bold.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setContentsMargins(0, 4, 0, 0);
    QFont font = entry.monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                  : ViewKitStyle::captionFont();
    // The system's fixed font comes with a size of its own; this brings both choices to the
    // caption size.
    font.setPointSizeF(ViewKitStyle::captionFont().pointSizeF());
    text->setFont(font);
    ViewKitStyle::setTextColour(text, ViewKitStyle::secondaryText());
    text->setVisible(false);
    // With `box` as the context, the connection ends when the box goes, and the two captured
    // widgets are its children.
    QObject::connect(toggle, &QToolButton::toggled, box, [toggle, text](bool open) {
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        text->setVisible(open);
    });
    layout->addWidget(toggle, 0, Qt::AlignLeft);
    layout->addWidget(text);
    return box;
}

}  // namespace

TranscriptDetailSections::TranscriptDetailSections(
    const std::vector<TranscriptDetailSection>& sections, QWidget* parent)
    : QWidget(parent) {
    auto* layout = makeOwned<QVBoxLayout>(this);
    layout->setContentsMargins(12, 0, 12, 10);
    layout->setSpacing(12);
    for (const auto& section : sections) {
        // Every section follows a divider; the first one separates the block from the footer.
        layout->addWidget(divider(this));
        const auto [box, sectionLayout] = namedBox<QVBoxLayout>("detailSection", this);
        sectionLayout->setSpacing(8);
        // Upper case is applied after translation, since the lookup needs the title exactly as the
        // presenter wrote it.
        auto* title = makeOwned<HeadingLabel>(localized(section.title).toUpper(), box);
        title->setObjectName("sectionTitle");
        QFont titleFont = ViewKitStyle::captionFont();
        titleFont.setWeight(QFont::DemiBold);
        title->setFont(titleFont);
        ViewKitStyle::setTextColour(title, ViewKitStyle::secondaryText());
        sectionLayout->addWidget(title);
        // A section with neither rows nor folded texts would still show its divider and title;
        // leaving such sections out is up to the presenter.
        for (const auto& row : section.rows) {
            sectionLayout->addWidget(detailRow(row, box));
        }
        for (const auto& entry : section.disclosures) {
            sectionLayout->addWidget(disclosure(entry, box));
        }
        layout->addWidget(box);
    }
}

}  // namespace dictova

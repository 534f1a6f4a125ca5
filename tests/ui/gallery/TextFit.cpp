/*
 * Walks a widget tree as it is laid out and collects the places where text is cut, covered or
 * pushed out of its parent. textFitFaults brings the layout up to date, checks the root's own
 * width limit and hands over to checkTree, which runs the placement, squash, text and overlap
 * checks on a widget before going down to its children. The checks share one list, passed down by
 * reference, so a parent's faults stand before those of its children. Below the root, hidden
 * widgets are passed over, so the tree must be on screen for its contents to be measured. describe
 * turns one fault into a line for a test's output.
 */
#include "ui/gallery/TextFit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "ui/common/ElidingLabel.h"
#include "ui/common/MenuPicker.h"
#include "ui/settings/sections/KeyView.h"

namespace dictova::gallery {

namespace {

using Faults = std::vector<TextFitFault>;

// An empty result means the widget has no text to check: holdsText relies on it, so a label
// without text or a plain container takes no part in the overlap check. An empty input field
// answers with its placeholder, since that is what stands on screen.
QString shownText(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return button->text();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        return combo->currentText();
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) {
        return field->text().isEmpty() ? field->placeholderText() : field->text();
    }
    if (const auto* cap = dynamic_cast<const KeyView*>(&widget)) {
        return cap->text();
    }
    return {};
}

// Gives for example QLabel#title "Some text". The text is simplified first, so line breaks in it
// cannot split the report, and cut after 60 characters.
QString nameOf(const QWidget& widget) {
    QString name = QString::fromLatin1(widget.metaObject()->className());
    if (!widget.objectName().isEmpty()) {
        name += '#' + widget.objectName();
    }
    QString text = shownText(widget).simplified();
    if (!text.isEmpty()) {
        constexpr int longest = 60;
        if (text.size() > longest) {
            text = text.left(longest) + QStringLiteral("…");
        }
        name += QStringLiteral(" \"%1\"").arg(text);
    }
    return name;
}

// A button's text without the mnemonic marks, as it is drawn.
QString drawnText(QString text) {
    // A doubled mark stands for a real ampersand, so it is parked as character 1 while the single
    // marks are removed: "Save && &Quit" becomes "Save & Quit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove('&');
    text.replace(QChar(1), QChar('&'));
    return text;
}

// A default QSize is invalid (-1 by -1), which selects the widget's own size. A size with a height
// of 0 is valid and is kept, so callers can report a fault of width alone.
void add(Faults& faults, const QWidget& widget, const char* problem, QSize needed,
         QSize given = {}) {
    faults.push_back({nameOf(widget), QString::fromUtf8(problem), needed,
                      given.isValid() ? given : widget.size()});
}

// A needed width or height of 0 switches that direction off, as no widget is smaller than 0.
bool tooSmall(const QWidget& widget, QSize needed) {
    return widget.width() < needed.width() || widget.height() < needed.height();
}

void checkLabel(const QLabel& label, Faults& faults) {
    if (label.text().isEmpty()) {
        return;
    }
    // An eliding label may be short of room, so its size is not measured: it passes if it shows
    // the full text or carries it in the tooltip.
    if (const auto* eliding = dynamic_cast<const ElidingLabel*>(&label)) {
        if (eliding->text() != eliding->fullText() && eliding->toolTip() != eliding->fullText()) {
            add(faults, label, "is shortened without its whole text in the tooltip",
                eliding->sizeHint());
        }
        return;
    }
    const QSize smallest = label.minimumSizeHint();
    // The height of a wrapped text depends on the width the label was really given: the narrower
    // it is, the more lines it takes. Without wrapping the smallest hint holds for both
    // directions.
    const QSize needed(smallest.width(),
                       label.wordWrap() ? label.heightForWidth(label.width()) : smallest.height());
    if (tooSmall(label, needed)) {
        add(faults, label, "shows less text than it holds", needed);
    }
}

void checkButton(const QAbstractButton& button, Faults& faults) {
    if (button.text().isEmpty()) {
        return;
    }
    QSize needed = button.sizeHint();
    if (qobject_cast<const QPushButton*>(&button) != nullptr) {
        // The style gives text buttons a smallest width of its own; only the text's room
        // counts here.
        const QStyle& style = *button.style();
        // With a text 50 wide, an icon of 16, a button margin of 6 and a frame width of 2, the
        // content is 50 + 16 + 4 = 70 and the frame 2 * (6 + 2) = 16, so 86 is needed, or the size
        // hint's width if that is smaller.
        int content = button.fontMetrics().horizontalAdvance(drawnText(button.text()));
        if (!button.icon().isNull()) {
            content += button.iconSize().width() + 4;
        }
        const int frame = 2 * (style.pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button) +
                               style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button));
        needed.setWidth(std::min(needed.width(), content + frame));
    }
    // A button may lose its vertical padding without a fault, as long as one line of its font
    // still fits.
    needed.setHeight(std::min(needed.height(), button.fontMetrics().height()));
    if (tooSmall(button, needed)) {
        add(faults, button, "shows less text than it holds", needed);
    }
}

void checkCombo(const QComboBox& combo, Faults& faults) {
    const QString text = combo.currentText();
    if (text.isEmpty() || combo.toolTip() == text) {
        return;  // nothing shown, or shortened with the whole choice at hand
    }
    // The option is filled by hand because QComboBox keeps initStyleOption protected.
    // sizeFromContents reads it to add the style's room for frame and arrow around the content.
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.frame = combo.hasFrame();
    option.currentText = text;
    option.currentIcon = combo.itemIcon(combo.currentIndex());
    option.iconSize = combo.iconSize();
    // Measured as the combo box measures its own size hint.
    int content = combo.fontMetrics().boundingRect(text).width();
    if (!option.currentIcon.isNull()) {
        content += option.iconSize.width() + 4;
    }
    const QSize needed = combo.style()->sizeFromContents(
        QStyle::CT_ComboBox, &option, QSize(content, combo.fontMetrics().height()), &combo);
    // A menu picker knows what it draws of its choice.
    const auto* picker = dynamic_cast<const MenuPicker*>(&combo);
    // Only the width is compared, hence the height of 0 in the report. A menu picker that draws
    // something other than its full choice is a fault even where the style's width would be
    // enough.
    if (combo.width() < needed.width() || (picker != nullptr && picker->shownText() != text)) {
        add(faults, combo, "cuts its choice without a tooltip", QSize(needed.width(), 0));
    }
}

// A scroll area has other children too, such as its scroll bars, so the parent's type alone is not
// enough.
bool isViewport(const QWidget& widget) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget.parentWidget());
    return area != nullptr && area->viewport() == &widget;
}

// A child that reaches past its parent is cut there; one wider than a scrolled viewport
// scrolls sideways.
void checkPlacement(const QWidget& widget, Faults& faults) {
    const QWidget* parent = widget.parentWidget();
    if (parent == nullptr || widget.isWindow()) {
        return;
    }
    const QRect place = widget.geometry();
    // Inside a viewport only the width counts, since content taller than the view is reached by
    // scrolling down. A column 620 wide in a viewport of 600 is reported as needing 620 and having
    // 600.
    if (isViewport(*parent)) {
        if (place.width() > parent->width()) {
            add(faults, widget, "scrolls sideways", QSize(place.width(), 0),
                QSize(parent->width(), 0));
        }
        return;
    }
    // QRect's right and bottom are the last pixels inside, so a child at 0 with a width of 100
    // ends at 99 and just fits a parent 100 wide. For the report 1 is added to turn that last
    // pixel back into a size.
    if (place.left() < 0 || place.right() > parent->rect().right() || place.top() < 0 ||
        place.bottom() > parent->rect().bottom()) {
        add(faults, widget, "runs out of its parent", QSize(place.right() + 1, place.bottom() + 1),
            parent->size());
    }
}

// A widget a layout gave less than its smallest size; below one such widget its children are
// not reported again.
bool checkSquashed(const QWidget& widget, Faults& faults) {
    const QWidget* parent = widget.parentWidget();
    // Without a layout in the parent nothing hands out sizes by the hint, and a widget with the
    // Ignored policy has asked for its hint to be disregarded.
    if (parent == nullptr || parent->layout() == nullptr || widget.isWindow() ||
        isViewport(*parent) || widget.sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) {
        return false;
    }
    // A smallest size set on purpose stands, as it does for the layouts. A control is drawn
    // for its height too; a row lower than its contents shows in them.
    const QSize hint = widget.minimumSizeHint();
    // A widget without child widgets counts as a control. For a container the height becomes 0 and
    // is not compared: one with a minimum width of 200 and a hint of 240 by 30 is held to 200 by
    // 0.
    const bool control = widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
    const int height = widget.minimumHeight() > 0 ? widget.minimumHeight() : hint.height();
    const QSize smallest(widget.minimumWidth() > 0 ? widget.minimumWidth() : hint.width(),
                         control ? height : 0);
    if (tooSmall(widget, smallest)) {
        add(faults, widget, "is squashed below its smallest size", smallest);
        return true;
    }
    return false;
}

// A key cap draws its name itself: shortened only with the whole name in its tooltip.
void checkKeyCap(const KeyView& cap, Faults& faults) {
    if (cap.shownText().text != cap.text() && cap.toolTip() != cap.text()) {
        const int room = KeyView::textInset + KeyView::shadowMargin;
        add(faults, cap, "is shortened without its whole text in the tooltip",
            QSize(QFontMetrics(KeyView::capFont()).horizontalAdvance(cap.text()) + 2 * room,
                  KeyView::size + 2 * KeyView::shadowMargin));
    }
}

bool holdsText(const QWidget& widget) {
    return !shownText(widget).isEmpty();
}

// Labels, buttons and combo boxes measure their text themselves.
bool hasTextCheck(const QWidget& widget) {
    return qobject_cast<const QLabel*>(&widget) != nullptr ||
           qobject_cast<const QAbstractButton*>(&widget) != nullptr ||
           qobject_cast<const QComboBox*>(&widget) != nullptr;
}

// Texts drawn over one another: siblings with text whose places intersect.
void checkOverlaps(const QWidget& parent, Faults& faults) {
    std::vector<const QWidget*> texts;
    for (const QObject* child : parent.children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        // Only direct children are gathered, because their geometries share the parent's
        // coordinates and can be intersected as they are.
        if (widget != nullptr && widget->isVisible() && !widget->isWindow() && holdsText(*widget)) {
            texts.push_back(widget);
        }
    }
    for (std::size_t a = 0; a < texts.size(); ++a) {
        for (std::size_t b = a + 1; b < texts.size(); ++b) {
            const QRect shared = texts[a]->geometry().intersected(texts[b]->geometry());
            // An overlap of a single pixel in either direction is let through.
            if (shared.width() > 1 && shared.height() > 1) {
                // Here the sizes mean something else than in the other faults: the first is that
                // of the whole text widget, the second that of the area both share.
                faults.push_back({nameOf(*texts[a]),
                                  QStringLiteral("is drawn over %1").arg(nameOf(*texts[b])),
                                  texts[a]->size(), shared.size()});
            }
        }
    }
}

void checkTree(const QWidget& widget, bool reportSquashed, Faults& faults) {
    checkPlacement(widget, faults);
    // A text widget's own check says more than that it is squashed.
    if (reportSquashed && !(holdsText(widget) && hasTextCheck(widget)) &&
        checkSquashed(widget, faults)) {
        // The flag is passed by value, so this silences squash reports for the subtree only.
        // Siblings are still checked, and so are the placement and text of the children.
        reportSquashed = false;
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        checkLabel(*label, faults);
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        checkButton(*button, faults);
    } else if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        checkCombo(*combo, faults);
    } else if (const auto* cap = dynamic_cast<const KeyView*>(&widget)) {
        checkKeyCap(*cap, faults);
    }
    checkOverlaps(widget, faults);
    for (const QObject* child : widget.children()) {
        const auto* inner = qobject_cast<const QWidget*>(child);
        if (inner != nullptr && inner->isVisible() && !inner->isWindow()) {
            checkTree(*inner, reportSquashed, faults);
        }
    }
}

}  // namespace

std::vector<TextFitFault> textFitFaults(QWidget& window) {
    Faults faults;
    // Pending layout changes are applied first; otherwise the checks would measure positions from
    // before the last change.
    if (QLayout* layout = window.layout()) {
        layout->activate();
    }
    const QSize smallest = window.minimumSizeHint();
    // Matters only where a maximum or fixed width is set, as Qt's default maximum is far above any
    // real hint. An empty result from this function means no fault was found.
    if (window.maximumWidth() < smallest.width()) {
        add(faults, window, "is wider than its window", smallest);
    }
    checkTree(window, true, faults);
    return faults;
}

// Reads for example: QLabel "Grant" shows less text than it holds: needs 80x17, has 60x17. A
// height of 0 in the needed size means that height was not part of the check.
std::string describe(const TextFitFault& fault) {
    return QStringLiteral("%1 %2: needs %3x%4, has %5x%6")
        .arg(fault.widget, fault.problem)
        .arg(fault.needed.width())
        .arg(fault.needed.height())
        .arg(fault.given.width())
        .arg(fault.given.height())
        .toStdString();
}

}  // namespace dictova::gallery

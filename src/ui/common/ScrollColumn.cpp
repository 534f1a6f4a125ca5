#include "ui/common/ScrollColumn.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>

#include "ui/common/Owned.h"

namespace dictova {

namespace {

// The controls whose value the wheel changes. A scroll bar is the page's own.
bool takesWheel(const QWidget& widget) {
    if (qobject_cast<const QAbstractSlider*>(&widget) != nullptr) {
        return qobject_cast<const QScrollBar*>(&widget) == nullptr;
    }
    return qobject_cast<const QComboBox*>(&widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(&widget) != nullptr ||
           qobject_cast<const QTabBar*>(&widget) != nullptr;
}

// In what a scroll area scrolls, rather than beside it (as its corner widget or its own bars).
bool inScrolledPage(const QWidget& widget) {
    for (const QWidget* inner = &widget; !inner->isWindow() && inner->parentWidget() != nullptr;
         inner = inner->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(inner->parentWidget());
        if (area != nullptr && area->viewport() == inner) {
            return true;
        }
    }
    return false;
}

// Application-wide, so that it holds for every control, whenever it was made: Qt asks the
// filters of the application before the control itself.
class WheelToPage : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type != QEvent::Wheel && type != QEvent::Polish) {
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || !takesWheel(*widget)) {
            return false;
        }
        if (type == QEvent::Polish) {
            // With WheelFocus (a combo box's and a spin box's own) the first turn of the wheel
            // would focus the control on its way past, and the next turns would change it.
            if (widget->focusPolicy() == Qt::WheelFocus) {
                widget->setFocusPolicy(Qt::StrongFocus);
            }
            return false;
        }
        if (widget->hasFocus() || !inScrolledPage(*widget)) {
            return false;
        }
        // Unused here: Qt hands the turn to the widgets the control stands in, up to the page.
        event->ignore();
        return true;
    }
};

void leaveTheWheelToScrolledPages() {
    // Gone with the application it filters.
    static QPointer<WheelToPage> installed;
    auto* application = QCoreApplication::instance();
    if (application == nullptr || installed != nullptr) {
        return;
    }
    installed = makeOwned<WheelToPage>(application);
    application->installEventFilter(installed);
}

}  // namespace

QScrollArea* makeScrollArea(QWidget* page) {
    leaveTheWheelToScrolledPages();
    auto* scroll = makeOwned<QScrollArea>(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    return scroll;
}

ScrollColumn makeScrollColumn(QWidget* page, int spacing) {
    auto* outer = makeOwned<QVBoxLayout>(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = makeScrollArea(page);
    outer->addWidget(scroll);
    auto* content = makeOwned<QWidget>();
    scroll->setWidget(content);
    auto* layout = makeOwned<QVBoxLayout>(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(spacing);
    return {scroll, content, layout};
}

}  // namespace dictova

// Whether a laid-out window shows all of its text: no part of it runs out of its parent or
// scrolls sideways, and no label, button, picker segment, combo box, tab or header is given
// less room than its text needs, nor is drawn over a neighbour. A text that is shortened on
// purpose ("…") passes when its whole text is the tooltip.
//
//     for (const auto& fault : textFitFaults(window)) ADD_FAILURE() << describe(fault);
#pragma once

#include <QSize>
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace dictova::gallery {

struct TextFitFault {
    QString widget;   // class, object name and text of the widget at fault
    QString problem;  // what the user sees
    QSize needed;
    QSize given;
};

// The faults of every visible widget in `window` (which is shown and laid out).
std::vector<TextFitFault> textFitFaults(QWidget& window);

// One line: the widget, the problem, and the size it needs against the size it has.
std::string describe(const TextFitFault& fault);

}  // namespace dictova::gallery

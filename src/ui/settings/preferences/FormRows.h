// Rows of a FormSection that come and go with the state.
#pragma once

#include <QLayout>
#include <QWidget>

namespace dictova {

// Shows or hides a row of a FormSection together with the separator drawn above it.
inline void setFormRowVisible(QWidget* row, bool visible) {
    row->setVisible(visible);
    QWidget* body = row->parentWidget();
    if (body == nullptr || body->layout() == nullptr) {
        return;
    }
    const int index = body->layout()->indexOf(row);
    if (index > 0) {
        if (QWidget* separator = body->layout()->itemAt(index - 1)->widget()) {
            separator->setVisible(visible);
        }
    }
}

}  // namespace dictova

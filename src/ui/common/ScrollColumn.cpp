#include "ui/common/ScrollColumn.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/common/Owned.h"

namespace dictova {

ScrollColumn makeScrollColumn(QWidget* page, int spacing) {
    auto* outer = makeOwned<QVBoxLayout>(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = makeOwned<QScrollArea>(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = makeOwned<QWidget>();
    scroll->setWidget(content);
    auto* layout = makeOwned<QVBoxLayout>(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(spacing);
    return {scroll, content, layout};
}

}  // namespace dictova

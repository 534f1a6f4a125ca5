// The frame of a page whose content scrolls: a frameless scroll area filling the page and, in
// it, a column with a 20-point margin all round. Each page sets the scroll bars it wants.
#pragma once

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace dictova {

struct ScrollColumn {
    QScrollArea* scroll;
    QWidget* content;     // the parent of the column's rows
    QVBoxLayout* layout;  // the column, its rows `spacing` apart
};

ScrollColumn makeScrollColumn(QWidget* page, int spacing);

}  // namespace dictova

// The frame of a page whose content scrolls: a frameless scroll area filling the page and, in
// it, a column with a 20-point margin all round. Each page sets the scroll bars it wants.
//
// In a scrolled page the wheel scrolls the page. A picker, slider or spin box that passes under
// the pointer takes the wheel only once it has the keyboard focus (a click or Tab gave it), as
// GNOME and KDE applications have it; the wheel itself never gives them the focus. Otherwise
// scrolling down a page of settings changes whichever one the pointer crosses.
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

// The scroll area of a page that lays out its content itself: frameless, its content as wide
// as the page, the wheel over its controls as above.
QScrollArea* makeScrollArea(QWidget* page);

}  // namespace dictova

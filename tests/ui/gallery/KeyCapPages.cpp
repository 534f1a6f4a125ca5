// Key caps of every length: a symbol, a letter, a function key, the long names that are drawn
// smaller and a keypad name that is cut.
#include <QHBoxLayout>

#include "core/hotkey/Key.h"
#include "ui/common/Owned.h"
#include "ui/gallery/Gallery.h"
#include "ui/settings/sections/KeyView.h"

namespace dictova {

DICTOVA_GALLERY_PAGE(Settings_KeyCaps, QSize()) {
    auto page = std::make_unique<QWidget>();
    auto* row = makeOwned<QHBoxLayout>(page.get());
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(6);
    for (const Key key : {Key::space, Key::k, Key::f13, Key::tab, Key::return_, Key::delete_,
                          Key::pageUp, Key::pageDown, Key::keypadEnter, Key::keypadMultiply}) {
        row->addWidget(makeOwned<KeyView>(QString::fromStdString(keyDisplayName(key)), page.get()));
    }
    return page;
}

}  // namespace dictova

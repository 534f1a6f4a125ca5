// Key caps of every length: a symbol, a letter, a function key and the long names the caps
// grow to, up to a keypad name; below, shortcuts whose modifiers carry the names Linux
// keyboards print on them, in the interface language ("Umschalt", "Strg", "Maj", "Mayús").
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/hotkey/Key.h"
#include "ui/common/Owned.h"
#include "ui/gallery/Gallery.h"
#include "ui/settings/sections/HotKeyView.h"
#include "ui/settings/sections/KeyView.h"

namespace dictova {

DICTOVA_GALLERY_WINDOW(Settings_KeyCaps) {
    auto page = std::make_unique<QWidget>();
    auto* column = makeOwned<QVBoxLayout>(page.get());
    column->setContentsMargins(16, 16, 16, 16);
    auto* row = makeOwned<QHBoxLayout>();
    column->addLayout(row);
    row->setSpacing(6);
    for (const Key key : {Key::space, Key::k, Key::f13, Key::tab, Key::return_, Key::delete_,
                          Key::pageUp, Key::pageDown, Key::keypadEnter, Key::keypadMultiply}) {
        row->addWidget(makeOwned<KeyView>(QString::fromStdString(keyDisplayName(key)), page.get()));
    }
    const std::vector<std::pair<Modifiers, std::optional<Key>>> shortcuts{
        {{Modifier::command, Modifier::shift}, Key::v},
        {{Modifier::control, Modifier::option}, Key::space},
        {{Modifier::option}, std::nullopt},
        {{Modifier::option, Modifier::shift, Modifier::control, Modifier::fn}, Key::pageDown},
    };
    for (const auto& [modifiers, key] : shortcuts) {
        auto* caps = makeOwned<HotKeyView>(page.get());
        caps->setCaps(hotKeyCaps(modifiers, key, false));
        column->addWidget(caps);
    }
    return page;
}

}  // namespace dictova

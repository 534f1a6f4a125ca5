// Interface texts with numbers or names in them. The key is the English text with "%lld" in
// the place of each count and "%@" in the place of each name, as the translation tables hold
// it; the arguments fill the places in order. A table whose language orders the places
// otherwise numbers them: "%2$lld" takes the second argument.
#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <vector>

namespace dictova {

// The localized text of `key` with its places filled; "%%" stands for a single "%".
QString formattedText(const char* key, const std::vector<QString>& arguments);

// A byte count in decimal units, as file sizes are shown: "1 byte", "532 bytes", "12 KB",
// "1.5 MB", "2.37 GB"; other languages write the number and the unit as they do ("2,37 Go").
QString formatByteCount(std::uint64_t bytes, const QLocale& locale = QLocale());

// A size as the catalogues write it ("1.9 GB", "640 MB"), written as the locale writes sizes
// ("1,9 Go"); a text of another form is kept as it is.
QString localizedSize(const QString& size, const QLocale& locale = QLocale());

}  // namespace dictova

/*
 * Fills values into translated patterns and writes byte sizes the way a locale does.
 * formattedText() looks its pattern up first and then replaces the places in it. The two size
 * functions take their unit names from byteUnit() and fall back to the English ones when it finds
 * none; one starts from a byte count, the other from a size already written as text.
 */
#include "ui/settings/models/FormattedText.h"

#include <algorithm>
#include <array>
#include <optional>

#include "ui/common/Localization.h"

namespace dictova {

// One pass over the pattern. Inserted arguments are not scanned again, so a "%" inside one stays
// as it is.
QString formattedText(const char* key, const std::vector<QString>& arguments) {
    const QString pattern = localized(key);
    QString text;
    std::size_t next = 0;
    for (qsizetype at = 0; at < pattern.size(); ++at) {
        if (pattern[at] != u'%') {
            text += pattern[at];
            continue;
        }
        QStringView rest = QStringView(pattern).mid(at + 1);
        // A numbered place ("%2$@") names its argument, so a language may reorder them.
        qsizetype digits = 0;
        while (digits < rest.size() && rest[digits].isDigit()) {
            ++digits;
        }
        std::optional<std::size_t> numbered;
        if (digits > 0 && digits < rest.size() && rest[digits] == u'$' &&
            (rest.mid(digits + 1).startsWith(u"lld") || rest.mid(digits + 1).startsWith(u"@"))) {
            // Places count from 1 and the list from 0: "%2$@" gives index 1. A place numbered 0
            // wraps to a huge index, which the bounds check below turns into empty text.
            numbered = rest.left(digits).toULongLong() - 1;
            at += digits + 1;
            rest = rest.mid(digits + 1);
        }
        if (rest.startsWith(u"lld") || rest.startsWith(u"@")) {
            // A translation with more places than arguments shows the place empty rather
            // than reading past the list.
            const std::size_t index = numbered.value_or(next);
            if (index < arguments.size()) {
                text += arguments[index];
            }
            ++next;
            at += rest.startsWith(u"@") ? 1 : 3;
        } else if (rest.startsWith(u"%")) {
            text += u'%';
            ++at;
        } else {
            // A lone "%" is kept, and whatever follows it is copied as normal text.
            text += u'%';
        }
    }
    return text;
}

namespace {

// The locale's name of 1000^power bytes ("Go" for 10^9 in French), from Qt's locale data.
QString byteUnit(const QLocale& locale, int power) {
    // The highest power used is 6, and 10^18 still fits in 64 bits.
    qint64 amount = 1;
    for (int i = 0; i < power; ++i) {
        amount *= 1000;
    }
    const QString sized = locale.formattedDataSize(amount, 0, QLocale::DataSizeSIFormat);
    // The locale's own digit is searched for, as not every locale writes "1". The unit is what
    // follows it.
    const QString one = locale.toString(1);
    const qsizetype at = sized.indexOf(one);
    return at < 0 ? QString() : sized.mid(at + one.size()).trimmed();
}

// English (and the C locale) keep the program's own units, "KB" among them.
bool writesEnglishUnits(const QLocale& locale) {
    return locale.language() == QLocale::English || locale.language() == QLocale::C;
}

}  // namespace

QString formatByteCount(std::uint64_t bytes, const QLocale& locale) {
    const bool english = writesEnglishUnits(locale);
    if (bytes < 1000) {
        if (english) {
            return bytes == 1 ? QStringLiteral("1 byte")
                              : QStringLiteral("%1 bytes")
                                    .arg(locale.toString(static_cast<qulonglong>(bytes)));
        }
        return locale.formattedDataSize(static_cast<qint64>(bytes), 0, QLocale::DataSizeSIFormat);
    }
    // Whole kilobytes, one decimal for megabytes, two from gigabytes on; trailing zeros go.
    static constexpr std::array<const char*, 6> units{"KB", "MB", "GB", "TB", "PB", "EB"};
    static constexpr std::array<int, 6> decimals{0, 1, 2, 2, 2, 2};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    auto rounded = [&](double v, int places) {
        double scale = 1;
        for (int i = 0; i < places; ++i) {
            scale *= 10;
        }
        return static_cast<double>(static_cast<long long>(v * scale + 0.5)) / scale;
    };
    // The rounded value is compared, so "1000 KB" cannot appear: 999,600 bytes are 999.6 KB, which
    // rounds to 1000, moves on to 0.9996 MB and ends as "1 MB".
    while (unit + 1 < units.size() && rounded(value, decimals[unit]) >= 1000.0) {
        value /= 1000.0;
        ++unit;
    }
    QString number = locale.toString(rounded(value, decimals[unit]), 'f', decimals[unit]);
    // Whole numbers are left out, or "900" would shrink to "9".
    if (decimals[unit] > 0) {
        const QString point = locale.decimalPoint();
        while (number.endsWith(u'0')) {
            number.chop(1);
        }
        if (number.endsWith(point)) {
            number.chop(point.size());
        }
    }
    const QString localUnit = english ? QString() : byteUnit(locale, static_cast<int>(unit) + 1);
    return number + u' ' + (localUnit.isEmpty() ? QLatin1String(units[unit]) : localUnit);
}

// In French "1.5 GB" becomes "1,5 Go". Text that is not a plain number and a known unit comes back
// unchanged.
QString localizedSize(const QString& size, const QLocale& locale) {
    static constexpr std::array<const char*, 4> units{"KB", "MB", "GB", "TB"};
    const auto parts = size.split(u' ', Qt::SkipEmptyParts);
    bool isNumber = false;
    const double value = parts.size() == 2 ? parts[0].toDouble(&isNumber) : 0;
    const auto unit = std::find(units.begin(), units.end(), parts.value(1).toStdString());
    if (!isNumber || unit == units.end() || writesEnglishUnits(locale)) {
        return size;
    }
    const qsizetype point = parts[0].indexOf(u'.');
    // Keeps as many decimals as the input had: one for "1.5", none for "626".
    const int decimals = point < 0 ? 0 : static_cast<int>(parts[0].size() - point - 1);
    const QString name = byteUnit(locale, static_cast<int>(unit - units.begin()) + 1);
    return locale.toString(value, 'f', decimals) + u' ' + (name.isEmpty() ? parts[1] : name);
}

}  // namespace dictova

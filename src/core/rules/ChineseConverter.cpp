#include "core/rules/ChineseConverter.h"

#include <unicode/translit.h>

#include <memory>

#include "core/rules/IcuRegex.h"

namespace dictova::ChineseConverter {

namespace {

// Building the transform loads its rule tables, which is far slower than running it; each thread
// keeps its own instance because a transliterator may not be shared between threads.
icu::Transliterator* hansToHant() {
    thread_local std::unique_ptr<icu::Transliterator> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> created(
            icu::Transliterator::createInstance("Hans-Hant", UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            created.reset();
        return created;
    }();
    return instance.get();
}

}  // namespace

std::string toTraditional(std::string_view text) {
    icu::Transliterator* transform = hansToHant();
    if (transform == nullptr || text.empty())
        return std::string(text);
    icu::UnicodeString converted = icuregex::fromUtf8(text);
    const icu::UnicodeString original = converted;
    transform->transliterate(converted);
    if (converted == original)
        return std::string(text);
    return icuregex::toUtf8(converted);
}

}  // namespace dictova::ChineseConverter

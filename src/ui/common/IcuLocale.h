// ICU's own form of a BCP 47 language tag, for the view kit's calls into ICU.
#pragma once

#include <unicode/uloc.h>

#include <string>
#include <string_view>

namespace dictova {

// The ICU locale id of `bcp47` ("zh-Hant" gives "zh_Hant", "pt-BR" gives "pt_BR"); empty when
// ICU cannot read the tag.
inline std::string icuLocaleId(std::string_view bcp47) {
    char id[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const std::string text(bcp47);
    uloc_forLanguageTag(text.c_str(), id, sizeof id, nullptr, &status);
    return U_FAILURE(status) ? std::string() : std::string(id);
}

}  // namespace dictova

/*
 * Takes the bare language code from ICU's default locale, so region and script play no part: zh_TW
 * and zh_CN both count as CJK.
 */
#include "features/settings/model_download/SystemLanguage.h"

#include <unicode/locid.h>

namespace dictova::SystemLanguage {

std::string currentLanguageCode() {
    const char* language = icu::Locale::getDefault().getLanguage();
    return language ? std::string(language) : std::string();
}

bool isCJKSystemLanguage() {
    const std::string code = currentLanguageCode();
    return code == "zh" || code == "ja" || code == "ko" || code == "yue";
}

}  // namespace dictova::SystemLanguage

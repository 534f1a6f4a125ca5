/*
 * Fills two menu pickers from the settings state and sends each choice back as a settings binding.
 * A present function reduces the state to a LanguagePickerModel, and render puts that model into
 * the widgets made in the constructor. Output-language codes travel through the picker as prefixed
 * strings, so the two conversion functions have to stay inverses of each other. Titles that depend
 * on the interface language are made in render, not in the model.
 */
#include "ui/settings/sections/LanguageSectionViews.h"

#include <QVBoxLayout>

#include <cstring>

#include "core/records/UILanguage.h"
#include "ui/common/ElidingMenuPicker.h"
#include "ui/common/FormSection.h"
#include "ui/common/LabelRow.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"

namespace dictova {

namespace {

QString text(std::string_view value) {
    // The size is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// Codes carry a prefix so that no code can be mistaken for the automatic row.
constexpr const char* automaticValue = "auto";
constexpr const char* codePrefix = "code:";

// The list names a language in English with its own name in parentheses ("Japanese
// (日本語)"). Other interface languages get their own name for it in its place ("Japanisch
// (日本語)"); the row without a code is the automatic one.
QString outputLanguageName(const QString& listed, const std::optional<std::string>& code) {
    if (!code) {
        return localized(listed);
    }
    const QString name = languageDisplayName(*code);
    // A code without a display name keeps the title from the list.
    if (name.isEmpty()) {
        return listed;
    }
    // With name "Japanisch", "Japanese (日本語)" has its parenthesis at 9, so the result is
    // "Japanisch (日本語)". If name is itself "日本語", the two would repeat each other and name stands
    // alone. chopped(1) drops the closing parenthesis, which is expected to be the last character.
    const qsizetype open = listed.indexOf(u'(');
    return open < 0 || listed.mid(open + 1).chopped(1) == name ? name
                                                               : name + u' ' + listed.mid(open);
}

}  // namespace

// "ja" becomes "code:ja" and no code becomes "auto"; even a code spelled "auto" stays distinct as
// "code:auto".
QString outputLanguageValue(const std::optional<std::string>& code) {
    return code ? QString::fromLatin1(codePrefix) + QString::fromStdString(*code)
                : QString::fromLatin1(automaticValue);
}

// Any value without the prefix counts as the automatic row, not just "auto".
std::optional<std::string> outputLanguageCode(const QString& value) {
    if (!value.startsWith(QLatin1String(codePrefix))) {
        return std::nullopt;
    }
    return value.mid(static_cast<qsizetype>(std::strlen(codePrefix))).toStdString();
}

LanguagePickerModel presentInterfaceLanguage(const SettingsFeature::State& state) {
    LanguagePickerModel model;
    for (const UILanguage language : UILanguages::allCases) {
        model.options.push_back(
            {text(rawValue(language)), text(flag(language)) + " " + text(nativeName(language))});
    }
    // The stored string is passed on unchecked, so it may match none of the options.
    model.selection = QString::fromStdString(state.dictovaSettings.get().uiLanguage);
    return model;
}

LanguagePickerModel presentOutputLanguage(const SettingsFeature::State& state) {
    LanguagePickerModel model;
    for (const Language& language : state.languages) {
        // The list's English names; the view names them in the interface language.
        model.options.push_back(
            {outputLanguageValue(language.code), QString::fromStdString(language.name)});
    }
    model.selection = outputLanguageValue(state.dictovaSettings.get().outputLanguage);
    return model;
}

InterfaceLanguageSectionView::InterfaceLanguageSectionView(Store<SettingsFeature> store,
                                                           QWidget* parent)
    : SettingsSectionView(std::move(store), presentInterfaceLanguage, parent) {
    section_ = addFormSection();
    picker_ = makeOwned<ElidingMenuPicker>();
    picker_->onChoose = [this](const QString& value) {
        send(bindSetting("uiLanguage", &DictovaSettings::uiLanguage, value.toStdString()));
    };
    row_ = makeOwned<LabelRow>("globe"_symbol, QString(), picker_);
    section_->addRow(row_);
    // Comes last because render uses section_, row_ and picker_ without a null check.
    start();
}

void InterfaceLanguageSectionView::render(const LanguagePickerModel& model) {
    section_->setTitle(localized("Interface Language"));
    row_->setTitle(localized("Interface Language"));
    picker_->setOptions(model.options);
    picker_->setSelection(model.selection);
}

LanguageSectionView::LanguageSectionView(Store<SettingsFeature> store, QWidget* parent)
    : SettingsSectionView(std::move(store), presentOutputLanguage, parent) {
    // A group of its own without a header.
    FormSection* section = addFormSection();
    picker_ = makeOwned<ElidingMenuPicker>();
    picker_->onChoose = [this](const QString& value) {
        send(bindSetting("outputLanguage", &DictovaSettings::outputLanguage,
                         outputLanguageCode(value)));
    };
    row_ = makeOwned<LabelRow>("globe"_symbol, QString(), picker_);
    section->addRow(row_);
    start();
}

void LanguageSectionView::render(const LanguagePickerModel& model) {
    row_->setTitle(localized("Output Language"));
    // A copy, since the model is const and keeps the English names. Each option's value is decoded
    // back to its code to look up the translated name.
    auto options = model.options;
    for (auto& option : options) {
        option.title = outputLanguageName(option.title, outputLanguageCode(option.value));
    }
    picker_->setOptions(options);
    picker_->setSelection(model.selection);
}

}  // namespace dictova

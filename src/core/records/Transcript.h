/*
 * Defines the record of a single dictation: when and where it was made, its text and audio file,
 * and how recognition and the language model produced it. The first five members belong to every
 * record, while the optional ones tell "not known" apart from an empty or zero value. The member
 * list is repeated in fields(), which adds a name and a privacy mark to each, and again in
 * JsonTraits<Transcript>, which spells out its own keys. Adding or renaming a member means
 * changing all of them together.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/common/InterfaceText.h"
#include "core/json/Json.h"

namespace dictova {

// One finished dictation as kept in the history.
struct Transcript {
    Uuid id;
    Date timestamp;
    std::string text;
    // Has to be an absolute path by the time the history is written; an entry with any other
    // location cannot be written.
    std::filesystem::path audioPath;
    // The initialiser matters: without it a default-constructed Transcript would hold an
    // indeterminate number. The value also has to be finite for the entry to be written.
    double duration = 0;
    std::optional<std::string> sourceAppBundleID;
    std::optional<std::string> sourceAppName;
    std::optional<std::string> language;
    std::optional<std::string> asrVendor;
    // The `asrVendor` the system recogniser's dictations are stored with; the interface shows
    // it in the system's own wording.
    static constexpr std::string_view systemRecognizerVendor =
        interfaceText("Apple Speech Recognition");
    std::optional<std::string> asrModel;
    std::optional<double> asrProcessingTime;
    std::optional<std::string> rawAsrText;
    // Has three states: an empty value and a stored false compare as different.
    std::optional<bool> wasEnhanced;
    std::optional<std::string> aiVendor;
    std::optional<std::string> aiModel;
    std::optional<std::string> aiContext;
    std::optional<std::string> aiPrompt;
    std::optional<double> aiProcessingTime;
    std::optional<double> totalProcessingTime;

    // Compares every non-static member, so two records that differ only in a processing time are
    // unequal, and a NaN duration makes a record unequal even to itself.
    bool operator==(const Transcript&) const = default;

    // What the user said, where it is kept and what was sent to the language model are
    // private.
    static constexpr auto fields() {
        // A field without a mark is listed with the default privacy, so a new member that holds
        // spoken text, a location or prompt content needs FieldPrivacy::privateValue given
        // explicitly.
        return std::tuple{field("id", &Transcript::id),
                          field("timestamp", &Transcript::timestamp),
                          field("text", &Transcript::text, FieldPrivacy::privateValue),
                          field("audioPath", &Transcript::audioPath, FieldPrivacy::privateValue),
                          field("duration", &Transcript::duration),
                          field("sourceAppBundleID", &Transcript::sourceAppBundleID),
                          field("sourceAppName", &Transcript::sourceAppName),
                          field("language", &Transcript::language),
                          field("asrVendor", &Transcript::asrVendor),
                          field("asrModel", &Transcript::asrModel),
                          field("asrProcessingTime", &Transcript::asrProcessingTime),
                          field("rawAsrText", &Transcript::rawAsrText, FieldPrivacy::privateValue),
                          field("wasEnhanced", &Transcript::wasEnhanced),
                          field("aiVendor", &Transcript::aiVendor),
                          field("aiModel", &Transcript::aiModel),
                          field("aiContext", &Transcript::aiContext, FieldPrivacy::privateValue),
                          field("aiPrompt", &Transcript::aiPrompt, FieldPrivacy::privateValue),
                          field("aiProcessingTime", &Transcript::aiProcessingTime),
                          field("totalProcessingTime", &Transcript::totalProcessingTime)};
    }
};

}  // namespace dictova

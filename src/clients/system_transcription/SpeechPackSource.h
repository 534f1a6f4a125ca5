#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/values/Locale.h"

namespace dictova {

// Where the language pack of one locale comes from: a model-hub repository (the files listed,
// or all of them when none are), or a system package that installs it.
struct SpeechPackSource {
    Locale locale;
    std::string repository;
    std::vector<std::string> files;
    std::string systemPackage;

    bool downloadable() const { return !repository.empty(); }
    friend bool operator==(const SpeechPackSource&, const SpeechPackSource&) = default;
};

// Fetches a pack's files into `folder` (it exists and is empty), each under its repository
// path. Throws on failure; the caller removes the folder then. The live client backs this with
// the model hub's repository download.
using SpeechPackDownload =
    std::function<void(const SpeechPackSource& source, const std::filesystem::path& folder)>;

// Reads a pack list: {"packs": [{"locale": "de-DE", "repository": "owner/name",
// "files": ["..."]}, {"locale": "en-US", "systemPackage": "pocketsphinx-en-us"}]}.
// Throws json::JsonError for a document it cannot read, or for a locale that is no language tag
// or a file path that leaves the pack's folder.
std::vector<SpeechPackSource> parseSpeechPackList(std::string_view text);

// The list shipped with the program (resources/speech-packs.json).
std::vector<SpeechPackSource> bundledSpeechPacks();

// A locale identifier made only of letters, digits, "-" and "_", starting with a letter: safe
// to name a folder after.
bool isPlainLanguageTag(std::string_view identifier);

}  // namespace dictova

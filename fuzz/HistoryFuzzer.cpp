// The history file: it is read entry by entry while it is parsed, and written in pieces by a
// writer of its own; the reader and writer of the whole Json tree are the measure. Whatever the
// text, both readers must agree to the word, and what reads must be written as the general writer
// writes it, in pieces or whole, and read back to the same history.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "core/json/Json.h"
#include "core/records/TranscriptionHistory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dictova;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.empty()) {
        return 0;  // a history never written: the default, without reading
    }
    std::optional<TranscriptionHistory> tree;
    std::string treeError;
    try {
        tree = json::read<TranscriptionHistory>(json::parse(text));
    } catch (const json::JsonError& error) {
        treeError = error.what();
    }
    std::optional<TranscriptionHistory> streamed;
    std::string streamedError;
    try {
        streamed = TranscriptionHistory::fromJsonText(text);
    } catch (const json::JsonError& error) {
        streamedError = error.what();
    }
    fuzz::require(streamedError == treeError, "the streamed reader fails as the tree reader");
    fuzz::require(streamed == tree, "the streamed reader reads what the tree reader reads");
    if (!streamed) {
        return 0;
    }
    const std::string written = streamed->toJsonText();
    fuzz::require(written == json::dump(json::write(*streamed)),
                  "the history's writer writes the general writer's bytes");
    std::string pieces;
    streamed->writeJsonText([&](std::string_view piece) { pieces.append(piece); });
    fuzz::require(pieces == written, "the pieces make the whole text");
    fuzz::require(TranscriptionHistory::fromJsonText(written) == *streamed,
                  "written history reads back equal");
    return 0;
}

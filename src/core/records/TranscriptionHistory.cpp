#include "core/records/TranscriptionHistory.h"

namespace dictova {

namespace {

// The written document comes in pieces of this size: big enough that the writes cost nothing
// much, small enough that a long history's text is never held whole.
constexpr std::size_t documentPiece = 1024 * 1024;

void writeHistory(const TranscriptionHistory& value, json::DocumentWriter& writer,
                  const TranscriptionHistory::LeftOut& leftOut) {
    static const std::string path = "history";
    writer.beginObject();
    writer.key("history");
    writer.beginArray();
    for (std::size_t i = 0; i < value.history.size(); ++i) {
        if (!leftOut) {
            writer.record(value.history[i], path, i);
            continue;
        }
        try {
            writer.record(value.history[i], path, i);
        } catch (const json::JsonError& error) {
            // The record left nothing of itself in the text; the others go on.
            leftOut(value.history[i], error.what());
        }
    }
    writer.endArray();
    writer.endObject();
}

// The smallest entry that reads: {"id":"<36 digits>","timestamp":0,"text":"","audioPath":
// "file:///","duration":0}.
constexpr std::size_t leastEntryBytes = 100;

// The history is read entry by entry as the text is parsed, never as one Json tree of the whole
// document (several times the size of its text). That reads it as the generic reader of its
// one field would.
static_assert(std::tuple_size_v<decltype(TranscriptionHistory::fields())> == 1);

}  // namespace

TranscriptionHistory TranscriptionHistory::fromJsonText(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    return {json::readArrayDocument<Transcript>(text, "history", leastEntryBytes)};
}

void TranscriptionHistory::addNewest(Transcript entry) {
    if (history.size() == history.capacity()) {
        history.reserve(history.size() + history.size() / 16 + 16);
    }
    history.insert(history.begin(), std::move(entry));
}

std::string TranscriptionHistory::toJsonText(const LeftOut& leftOut) const {
    // Written as it goes: a long history as a Json tree first cost several times its text in
    // memory and most of the time of every save after a dictation.
    json::DocumentWriter writer;
    // Sized up front: a document grown by doubling needs half again its size while it copies.
    auto sizeOf = [](const std::optional<std::string>& text) { return text ? text->size() : 0; };
    std::size_t estimate = 32;
    for (const auto& entry : history) {
        // Keys, numbers and quotes, then the texts as they stand.
        estimate += 360 + entry.text.size() + entry.audioPath.native().size() +
                    sizeOf(entry.rawAsrText) + sizeOf(entry.aiPrompt) + sizeOf(entry.aiContext) +
                    sizeOf(entry.sourceAppBundleID) + sizeOf(entry.sourceAppName) +
                    sizeOf(entry.asrModel) + sizeOf(entry.aiModel);
    }
    writer.reserve(estimate);
    writeHistory(*this, writer, leftOut);
    return writer.take();
}

void TranscriptionHistory::writeJsonText(const std::function<void(std::string_view)>& sink,
                                         const LeftOut& leftOut) const {
    json::DocumentWriter writer(sink, documentPiece);
    writeHistory(*this, writer, leftOut);
    writer.finish();
}

}  // namespace dictova

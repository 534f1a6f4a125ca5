#include "core/records/TranscriptionHistory.h"

namespace dictova {

TranscriptionHistory TranscriptionHistory::fromJsonText(std::string_view text) {
    return json::readDocument<TranscriptionHistory>(text);
}

std::string TranscriptionHistory::toJsonText() const {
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
    writer.beginObject();
    writer.key("history");
    writer.beginArray();
    for (std::size_t i = 0; i < history.size(); ++i) {
        writer.record(history[i], json::joinPath("history", i));
    }
    writer.endArray();
    writer.endObject();
    return writer.take();
}

}  // namespace dictova

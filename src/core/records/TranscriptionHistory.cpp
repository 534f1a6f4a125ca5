#include "core/records/TranscriptionHistory.h"

namespace dictova {

TranscriptionHistory TranscriptionHistory::fromJsonText(std::string_view text) {
    return json::readDocument<TranscriptionHistory>(text);
}

std::string TranscriptionHistory::toJsonText() const {
    // Written as it goes: a long history as a Json tree first cost several times its text in
    // memory and most of the time of every save after a dictation.
    json::DocumentWriter writer;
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

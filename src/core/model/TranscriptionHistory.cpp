/*
 * Converts the transcript history to and from a JSON object that keeps the list under "history";
 * the text functions add parsing and dumping around the JsonTraits pair.
 */
#include "core/model/TranscriptionHistory.h"

namespace dictova {

TranscriptionHistory TranscriptionHistory::fromJsonText(std::string_view text) {
    // Empty text gives a default-constructed history without reaching the parser or the required
    // "history" key.
    if (text.empty()) {
        return {};
    }
    return json::read<TranscriptionHistory>(json::parse(text));
}

std::string TranscriptionHistory::toJsonText() const {
    return json::dump(json::write(*this));
}

}  // namespace dictova

namespace dictova::json {

TranscriptionHistory JsonTraits<TranscriptionHistory>::read(const Json& value,
                                                            const std::string& path) {
    ObjectReader reader(value, path);
    return {reader.required<std::vector<Transcript>>("history")};
}

Json JsonTraits<TranscriptionHistory>::write(const TranscriptionHistory& history) {
    ObjectWriter writer;
    writer.put("history", history.history);
    return writer.take();
}

}  // namespace dictova::json

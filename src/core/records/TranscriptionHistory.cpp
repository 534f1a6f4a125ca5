#include "core/records/TranscriptionHistory.h"

namespace dictova {

TranscriptionHistory TranscriptionHistory::fromJsonText(std::string_view text) {
    return json::readDocument<TranscriptionHistory>(text);
}

std::string TranscriptionHistory::toJsonText() const {
    return json::writeDocument(*this);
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

#include "core/records/TranscriptionHistory.h"

namespace dictova {

TranscriptionHistory TranscriptionHistory::fromJsonText(std::string_view text) {
    return json::readDocument<TranscriptionHistory>(text);
}

std::string TranscriptionHistory::toJsonText() const {
    return json::writeDocument(*this);
}

}  // namespace dictova

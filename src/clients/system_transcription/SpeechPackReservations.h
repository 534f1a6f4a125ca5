#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "arch/Shared.h"

namespace dictova {

// The locales whose language packs the user keeps, as BCP 47 identifiers in the order they
// were reserved. Stored in the data folder as {"reservedLocales": ["en-US", ...]}.
struct SpeechPackReservations {
    std::vector<std::string> reservedLocales;

    friend bool operator==(const SpeechPackReservations&, const SpeechPackReservations&) = default;
};

inline constexpr std::string_view speechPackReservationsFileName = "speech_pack_reservations.json";

FileCodec<SpeechPackReservations> speechPackReservationsCodec();

}  // namespace dictova

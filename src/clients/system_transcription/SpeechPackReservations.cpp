/*
 * Converts the reserved locales to and from JSON text with a pair of functions, one for each
 * direction. The list's order is kept as it stands, and neither function removes duplicates.
 */
#include "clients/system_transcription/SpeechPackReservations.h"

#include "core/json/Json.h"

namespace dictova {

FileCodec<SpeechPackReservations> speechPackReservationsCodec() {
    return {
        [](const SpeechPackReservations& value) {
            json::Json document = json::Json::object();
            document["reservedLocales"] = json::write(value.reservedLocales);
            return json::dump(document);
        },
        [](const std::string& text) {
            const auto document = json::parse(text);
            if (!document.is_object())
                json::typeMismatch("", "an object", document);
            SpeechPackReservations value;
            // An object without this key reads as an empty list. Other keys are ignored, and the
            // next write drops them because it starts from a new object.
            if (const auto list = document.find("reservedLocales"); list != document.end())
                value.reservedLocales =
                    json::read<std::vector<std::string>>(*list, "reservedLocales");
            return value;
        },
    };
}

}  // namespace dictova

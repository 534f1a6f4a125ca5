// A microphone the settings offer: a sound-server source that is not the monitor of an output.
#pragma once

#include <string>

namespace dictova {

struct AudioInputDevice {
    // The source's name ("alsa_input.usb-..."): it survives a re-plug and a server restart,
    // which an index does not, so `selectedMicrophoneID` stores it.
    std::string id;
    std::string name;  // the source's description, as the user knows it

    friend bool operator==(const AudioInputDevice&, const AudioInputDevice&) = default;
};

// A source that came or went while the program runs. The settings refresh their list on it.
struct AudioInputDeviceChange {
    enum class Kind { added, removed };
    Kind kind = Kind::added;
    std::string id;  // the source's name; empty for a source removed before we learnt its name

    friend bool operator==(const AudioInputDeviceChange&, const AudioInputDeviceChange&) = default;
};

}  // namespace dictova

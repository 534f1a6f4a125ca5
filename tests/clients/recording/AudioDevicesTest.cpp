/*
 * Checks how the recorder client lists, names, selects, unmutes and watches microphones. Each test
 * starts a PulseAudioServer of its own, builds a RecorderFixture on it and then changes the
 * server's sources by loading and unloading modules. What the client did is read from its own
 * answers, from pactl and from the captured log. The server is declared before the recorder, which
 * is handed that server and so is destroyed first.
 */
#include <gtest/gtest.h>

#include "clients/recording/RecordingTestSupport.h"
#include "core/log/LogCapture.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;
using testing::PulseAudioServer;
using testing::RecorderFixture;

// The source the server has from its start: ID first, display name second. The tests expect it at
// index 0, ahead of sources loaded later.
const AudioInputDevice pipeMicrophone{std::string(PulseAudioServer::pipeSourceName),
                                      std::string(PulseAudioServer::pipeSourceDescription)};

// Returns the number of the loaded module, which unloadModule() needs to unplug the microphone
// again, not the source's name. ASSERT_TRUE on the result asks whether there is a value, so a
// module number of 0 would pass too.
std::optional<std::uint32_t> addMicrophone(const PulseAudioServer& server, const std::string& name,
                                           const std::string& description) {
    return server.loadModule(
        "module-null-source",
        {"source_name=" + name, "description=" + description});
}

std::string defaultSource(const PulseAudioServer& server) {
    auto output = server.pactl({"get-default-source"}).output;
    // pactl ends its answer with a newline, so "usb_mic\n" has to become "usb_mic" before it can
    // equal a bare name. The empty() test comes first because back() on an empty string is
    // undefined.
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) {
        output.pop_back();
    }
    return output;
}

TEST(AudioDevicesTest, MicrophonesAreListedInTheServersOrderWithoutMonitors) {
    PulseAudioServer server;
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(addMicrophone(server, "usb_mic", "USB-Microphone"));
    RecorderFixture recorder(server);

    // Comparing whole vectors checks the order and also that nothing else is listed: a monitor
    // source would make a third entry.
    EXPECT_EQ(recorder.client.getAvailableInputDevices(),
              (std::vector<AudioInputDevice>{pipeMicrophone, {"usb_mic", "USB-Microphone"}}));
    EXPECT_EQ(recorder.client.getDefaultInputDeviceName(), "Pipe-Microphone");
    ASSERT_TRUE(server.setDefaultSource("usb_mic"));
    // Asked a second time on purpose: a default name remembered from the first call would still be
    // the pipe's.
    EXPECT_EQ(recorder.client.getDefaultInputDeviceName(), "USB-Microphone");
    EXPECT_TRUE(recorder.client.requestMicrophoneAccess());
}

TEST(AudioDevicesTest, DeviceFactsAreKeptForThreeHundredSeconds) {
    PulseAudioServer server;
    ASSERT_TRUE(server.started());
    auto module = addMicrophone(server, "usb_mic", "Old-Name");
    ASSERT_TRUE(module);
    RecorderFixture recorder(server);
    // This first listing is what puts "Old-Name" in the cache. Without it the reloaded source
    // would be new to the client and show "New-Name" at once.
    ASSERT_EQ(recorder.client.getAvailableInputDevices().at(1).name, "Old-Name");

    // The same source comes back under a new description; a new one appears.
    ASSERT_TRUE(server.unloadModule(*module));
    ASSERT_TRUE(addMicrophone(server, "usb_mic", "New-Name"));
    ASSERT_TRUE(addMicrophone(server, "headset", "Headset"));
    // Exactly 300 s still counts as fresh, and the 1 ms added further down is what expires the
    // entry. The fixture's clock is moved by hand, so the test does not wait.
    recorder.clock->advance(300s);
    // The set of devices is read anew although the facts of a known ID are held: the headset shows
    // up within the 300 s, while usb_mic keeps its old name.
    auto devices = recorder.client.getAvailableInputDevices();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[1], (AudioInputDevice{"usb_mic", "Old-Name"}));  // cached
    EXPECT_EQ(devices[2], (AudioInputDevice{"headset", "Headset"}));   // asked on first sight

    recorder.clock->advance(1ms);
    devices = recorder.client.getAvailableInputDevices();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[1], (AudioInputDevice{"usb_mic", "New-Name"}));
}

TEST(AudioDevicesTest, TheSelectedMicrophoneIsRecordedWithoutChangingTheSystemDefault) {
    PulseAudioServer server({.pipeRate = 16000, .pipeChannels = 1});
    ASSERT_TRUE(server.started());
    // A second microphone in another format, so the recording tells which one was used.
    auto module = server.loadModule("module-null-source",
                                    {"source_name=usb_mic", "rate=48000", "channels=2",
                                     "description=USB-Microphone"});
    ASSERT_TRUE(module);
    RecorderFixture recorder(server);
    recorder.changeSettings([](DictovaSettings& s) { s.selectedMicrophoneID = "usb_mic"; });
    LogCapture log;
    ScopedPrivateLogging clearValues(true);

    recorder.client.startRecording();
    EXPECT_EQ(recorder.client.currentInputFormat()->sampleRate, 48000);
    EXPECT_EQ(recorder.client.currentInputFormat()->channelCount, 2u);
    // Asked through pactl, not the client, so it shows the server's own state while the other
    // microphone records.
    EXPECT_EQ(defaultSource(server), PulseAudioServer::pipeSourceName);
    EXPECT_FALSE(log.contains("Switching input device"));
    recorder.client.stopRecording();

    // The selection is unplugged: the default microphone records, and the log says why.
    ASSERT_TRUE(server.unloadModule(*module));
    log.clear();
    recorder.client.startRecording();
    EXPECT_TRUE(log.contains("Selected device usb_mic missing; using system default"));
    EXPECT_EQ(recorder.client.currentInputFormat()->sampleRate, 16000);
    recorder.feedTone(0.5);
    const auto wav = testing::readWav(recorder.client.stopRecording());
    EXPECT_EQ(wav.rate, 16000);
    // Half a second at 16000 Hz is 8000 frames; asking for more than 4000 leaves room for sound
    // lost at the start and the stop.
    EXPECT_GT(wav.frames(), 4000u);

    // Selecting the default itself changes nothing either.
    recorder.changeSettings(
        [](DictovaSettings& s) { s.selectedMicrophoneID = PulseAudioServer::pipeSourceName; });
    log.clear();
    recorder.client.startRecording();
    EXPECT_TRUE(log.contains("Device dictova_pipe_source already set as default"));
    recorder.client.stopRecording();
}

TEST(AudioDevicesTest, AMutedMicrophoneIsUnmutedWhenARecordingStarts) {
    PulseAudioServer server;
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(addMicrophone(server, "usb_mic", "USB-Microphone"));
    RecorderFixture recorder(server);
    // Both the selection and the default are checked, each once.
    recorder.changeSettings([](DictovaSettings& s) { s.selectedMicrophoneID = "usb_mic"; });
    for (const char* source : {"usb_mic", "dictova_pipe_source"}) {
        // A mute that failed here would otherwise only show later, as a missing log line.
        ASSERT_EQ(server.pactl({"set-source-mute", source, "1"}).exitStatus, 0);
    }
    LogCapture log;
    ScopedPrivateLogging clearValues(true);

    recorder.client.startRecording();
    for (const char* source : {"usb_mic", "dictova_pipe_source"}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(log.count(std::string("Input device ") + source +
                            " is MUTED at Core Audio level! This causes silent recordings."),
                  1u);
        EXPECT_EQ(log.count(std::string("Input device ") + source +
                            " was muted at device level - automatically unmuted"),
                  1u);
        // pactl answers "Mute: no" or "Mute: yes", and "no" occurs in the first alone. It is asked
        // while the recording still runs, so the unmuting belongs to the start.
        EXPECT_NE(server.pactl({"get-source-mute", source}).output.find("no"), std::string::npos);
    }
    recorder.client.stopRecording();
}

TEST(AudioDevicesTest, MicrophonesPluggedInOrRemovedAreReported) {
    PulseAudioServer server;
    ASSERT_TRUE(server.started());
    RecorderFixture recorder(server);
    // Observed before the first module is loaded, so that every change below falls into the
    // observed time.
    const auto changes = recorder.client.observeInputDeviceChanges();

    // A new output brings a monitor source, which is no microphone.
    const auto sink = server.loadModule("module-null-sink", {"sink_name=speakers"});
    ASSERT_TRUE(sink);
    const auto microphone = addMicrophone(server, "usb_mic", "USB-Microphone");
    ASSERT_TRUE(microphone);
    ASSERT_TRUE(server.unloadModule(*microphone));
    ASSERT_TRUE(server.unloadModule(*sink));

    using Kind = AudioInputDeviceChange::Kind;
    std::vector<AudioInputDeviceChange> seen;
    // Ends after two changes or after 5 s without one, so a missing report fails the comparison
    // below and does not hang the test.
    while (seen.size() < 2) {
        auto change = changes->next(5000ms);
        if (!change) {
            break;
        }
        seen.push_back(*change);
    }
    EXPECT_EQ(seen, (std::vector<AudioInputDeviceChange>{{Kind::added, "usb_mic"},
                                                         {Kind::removed, "usb_mic"}}));
    // The sink is unloaded last, so a wrongly reported removal of its monitor would be a third
    // change, which the loop above does not fetch.
    EXPECT_EQ(changes->next(300ms), std::nullopt);
}

}  // namespace
}  // namespace dictova

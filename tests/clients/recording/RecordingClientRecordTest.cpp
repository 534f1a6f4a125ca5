/*
 * Calls eleven operations on the RecordingClient from testValue(), where nothing has been supplied
 * to do the work, and checks two things about each. The value-returning ones must give a harmless
 * answer: an empty path or list, false, nullopt, or a stream that has already finished. Each call
 * must also leave one "Unimplemented" message carrying its own name, which the IssueCapture made
 * at the start gathers.
 */
#include <gtest/gtest.h>

#include "arch/IssueReporting.h"
#include "clients/recording/RecordingClient.h"

namespace dictova {
namespace {

TEST(RecordingClientRecordTest, TestValueReportsEachUnimplementedCallAndAnswersNeutrally) {
    IssueCapture issues;
    const auto client = RecordingClient::testValue();
    client.startRecording();
    EXPECT_TRUE(client.stopRecording().empty());
    EXPECT_FALSE(client.requestMicrophoneAccess());
    EXPECT_TRUE(client.observeAudioLevel()->isFinished());
    EXPECT_TRUE(client.getAvailableInputDevices().empty());
    EXPECT_EQ(client.getDefaultInputDeviceName(), std::nullopt);
    client.warmUpRecorder();
    client.cleanup();
    EXPECT_TRUE(client.observeAudioBuffers()->isFinished());
    EXPECT_EQ(client.currentInputFormat(), std::nullopt);
    EXPECT_TRUE(client.observeInputDeviceChanges()->isFinished());
    // Compares the whole list, so a missing, repeated or reordered message fails as well as a
    // misspelt one. The entries follow the order of the calls above; a call added or moved there
    // needs the same change here.
    EXPECT_EQ(issues.messages(), (std::vector<std::string>{
                                     "Unimplemented: 'RecordingClient.startRecording'",
                                     "Unimplemented: 'RecordingClient.stopRecording'",
                                     "Unimplemented: 'RecordingClient.requestMicrophoneAccess'",
                                     "Unimplemented: 'RecordingClient.observeAudioLevel'",
                                     "Unimplemented: 'RecordingClient.getAvailableInputDevices'",
                                     "Unimplemented: 'RecordingClient.getDefaultInputDeviceName'",
                                     "Unimplemented: 'RecordingClient.warmUpRecorder'",
                                     "Unimplemented: 'RecordingClient.cleanup'",
                                     "Unimplemented: 'RecordingClient.observeAudioBuffers'",
                                     "Unimplemented: 'RecordingClient.currentInputFormat'",
                                     "Unimplemented: 'RecordingClient.observeInputDeviceChanges'",
                                 }));
}

}  // namespace
}  // namespace dictova

// Showing a model's folder through the file manager's D-Bus service, on a private bus.
#include <gtest/gtest.h>

#include "platform/dbus/FileManagerWindow.h"
#include "support/FakeFileManager.h"
#include "support/SessionBus.h"

namespace dictova::testing {
namespace {

TEST(FileManagerWindow, AsksTheFileManagerToOpenTheFolder) {
    SessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    bus.exportAddress();
    // No file manager on the bus yet: the caller falls back to xdg-open.
    EXPECT_FALSE(dbus::showFolderInFileManager("/tmp/no manager"));

    FakeFileManager fileManager(bus);
    ASSERT_TRUE(fileManager.started());
    EXPECT_TRUE(dbus::showFolderInFileManager("/data/llm-models/My Model"));
    EXPECT_EQ(fileManager.calls(),
              (std::vector<std::string>{"ShowFolders(file:///data/llm-models/My%20Model, )"}));
}

}  // namespace
}  // namespace dictova::testing

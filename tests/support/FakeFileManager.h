// A stand-in for the desktop's file manager on a private bus (org.freedesktop.FileManager1):
// it records every ShowFolders and ShowItems call as "ShowFolders(<uri>, <startup id>)".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/SessionBus.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

class FakeFileManager {
  public:
    explicit FakeFileManager(const SessionBus& bus);
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    // True once the service owns its name on the bus.
    bool started() const { return started_; }
    // Every call so far, in order; a call is recorded before its reply.
    std::vector<std::string> calls() const;

  private:
    TemporaryFolder folder_;
    std::unique_ptr<ChildProcess> service_;
    bool started_ = false;
};

}  // namespace dictova::testing

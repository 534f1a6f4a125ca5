// The one update checker of the process, behind every "Check for Updates…" control: a check
// reads the version feed and says whether a newer version exists; "Download" opens its page.
// Nothing is ever downloaded or installed.
#pragma once

#include <QObject>
#include <QWidget>

#include <functional>
#include <string>

namespace dictova {

class CheckForUpdatesViewModel : public QObject {
  public:
    explicit CheckForUpdatesViewModel(std::string currentVersion, QObject* parent = nullptr);

    // False while a check runs.
    bool canCheckForUpdates() const { return canCheck_; }
    // Told on the main thread whenever canCheckForUpdates changes.
    std::function<void(bool)> onCanCheckChanged;

    // Starts a user-initiated check; its answer is shown in a dialog.
    void checkForUpdates();

  private:
    void setCanCheck(bool canCheck);
    void showResult(bool ok, const std::string& version, const std::string& page);

    std::string currentVersion_;
    bool canCheck_ = true;
};

}  // namespace dictova

/*
 * The desktop theme's sound is tried first; a missing sound file and an exception from making or
 * starting the player both fall through to the program's own effect at the end. A null result
 * therefore tells the caller that there is no playback to keep and that it must time its own quit.
 */
#include "app/CompletionSound.h"

#include <exception>
#include <string>
#include <utility>

#include "app/InstallLocation.h"
#include "core/log/DictovaLog.h"
#include "platform/desktop/SoundTheme.h"

namespace dictova {

std::shared_ptr<AudioPlayer> playCompletionSound(const AudioPlayerClient& players,
                                                 const SoundEffectsClient& effects,
                                                 std::function<void()> finished) {
    const std::string theme = SoundTheme::desktopThemeName();
    if (const auto sound = InstallLocation::completionSound(SoundTheme::dataFolders(), theme)) {
        try {
            std::shared_ptr<AudioPlayer> player = players.makePlayer(*sound);
            // Set before play(), so that even a very short sound has someone to report its end to.
            player->setDelegate(std::move(finished));
            player->play();
            return player;
        } catch (const std::exception& error) {
            DictovaLog::app().error("The completion sound %s could not be played: %{public}s",
                                    sound->string(), std::string(error.what()));
        }
    } else {
        DictovaLog::app().info("The sound theme %{public}s has no completion sound", theme);
    }
    // Without the desktop's sound, our own for a finished dictation says the same.
    effects.play(SoundEffect::pasteTranscript);
    return nullptr;
}

}  // namespace dictova

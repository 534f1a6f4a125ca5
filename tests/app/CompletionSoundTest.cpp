// The closing sound of a move into ~/Applications, from sound themes of the test's own: theme
// folders in a temporary XDG_DATA_HOME and XDG_DATA_DIRS, and the theme's name in GSettings'
// memory backend (set for this test program, so no user setting is read or written). The
// players decode what they are given with the program's own sound file reader.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CompletionSound.h"
#include "platform/audio/SoundFileReader.h"
#include "platform/desktop/SoundTheme.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"

#include <gio/gio.h>

namespace dictova::testing {
namespace {

namespace fs = std::filesystem;

// Before anything asks GIO for its settings backend: GSettings picks it once, on first use,
// and the user's own store (dconf) must never be the one.
const bool privateSettingsStore = [] {
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    return true;
}();

void setDesktopTheme(const std::string& name) {
    GSettings* settings = g_settings_new("org.gnome.desktop.sound");
    g_settings_set_string(settings, "theme-name", name.c_str());
    g_settings_sync();
    g_object_unref(settings);
}

// A tenth of a second of a quiet tone, in the format libsndfile makes of `format`.
void writeTone(const fs::path& file, int format) {
    fs::create_directories(file.parent_path());
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(sound, nullptr) << file << ": " << sf_strerror(nullptr);
    std::vector<float> samples(4410 * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.2f * static_cast<float>(std::sin(static_cast<double>(i / 2) * 0.06));
    sf_writef_float(sound, samples.data(), 4410);
    sf_close(sound);
}

void writeOga(const fs::path& file) {
    writeTone(file, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
}

void writeWav(const fs::path& file) {
    writeTone(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::string index(const std::string& inherits, const std::string& folders,
                  const std::string& profiles) {
    return "[Sound Theme]\nName=Test\nInherits=" + inherits + "\nDirectories=" + folders + "\n\n" +
           profiles;
}

class FakePlayer final : public AudioPlayer {
  public:
    void setDelegate(std::function<void()> didFinishPlaying) override {
        EXPECT_EQ(plays, 0) << "the delegate comes before the playback";
        delegate = std::move(didFinishPlaying);
    }
    void play() override { ++plays; }
    void stop() override {}
    int plays = 0;
    std::function<void()> delegate;
};

// What a move's closing sound did: the file a player was made for and played, or ours.
struct Heard {
    std::optional<fs::path> played;
    int ownSounds = 0;
    std::size_t decodedSamples = 0;
};

Heard moveEnds() {
    Heard heard;
    std::shared_ptr<FakePlayer> made;
    AudioPlayerClient players;
    players.makePlayer = [&](const fs::path& file) -> std::shared_ptr<AudioPlayer> {
        try {
            heard.decodedSamples = readSoundFile(file).interleaved.size();
        } catch (const SoundFileError& error) {
            throw AudioPlayerError(error.what());
        }
        heard.played = file;
        made = std::make_shared<FakePlayer>();
        return made;
    };
    SoundEffectsClient effects;
    effects.play = [&](SoundEffect effect) {
        EXPECT_EQ(effect, SoundEffect::pasteTranscript);
        ++heard.ownSounds;
    };
    int finished = 0;
    const std::shared_ptr<AudioPlayer> kept =
        playCompletionSound(players, effects, [&finished] { ++finished; });
    if (heard.ownSounds > 0) {
        EXPECT_EQ(kept, nullptr);
        heard.played.reset();
    } else {
        EXPECT_EQ(kept, made) << "the playback is handed back to be kept";
        EXPECT_EQ(made->plays, 1);
        // The end of the sound is told to the caller, which waits for it before quitting.
        EXPECT_TRUE(made->delegate);
        if (made->delegate)
            made->delegate();
        EXPECT_EQ(finished, 1);
    }
    return heard;
}

class CompletionSound : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(privateSettingsStore);
        ASSERT_STREQ(std::getenv("GSETTINGS_BACKEND"), "memory");
        // GIO finds its schemas once, in the XDG data folders of that moment: before the
        // tests point those at their own themes.
        setDesktopTheme("freedesktop");
    }
    void TearDown() override { setDesktopTheme("freedesktop"); }
};

// The theme the desktop names is looked up as the Sound Theme rules say: the user's data
// folder before the system's, the theme's stereo folders, .oga before .ogg before .wav, the
// themes it inherits, and "freedesktop" last. Our own sound plays when no theme has the sound
// or the file found is no sound the player can decode.
TEST_F(CompletionSound, TheDesktopsThemeIsLookedUpAndOurOwnSoundStandsIn) {
    TemporaryFolder root;
    const fs::path user = root.path() / "user";
    const fs::path system = root.path() / "system";
    const fs::path bare = root.path() / "bare";
    const fs::path sounds = system / "sounds";
    const std::string stereo = "[stereo]\nOutputProfile=stereo\n";
    writeText(sounds / "freedesktop/index.theme", index("", "stereo", stereo));
    writeOga(sounds / "freedesktop/stereo/complete.oga");
    writeText(sounds / "ocean/index.theme", index("freedesktop", "stereo", stereo));
    writeOga(sounds / "ocean/stereo/complete.oga");
    writeWav(sounds / "ocean/stereo/complete.wav");
    writeOga(sounds / "ocean/stereo/bell.oga");
    writeText(sounds / "child/index.theme", index("ocean", "stereo", stereo));
    writeOga(sounds / "child/stereo/bell.oga");
    writeWav(sounds / "wavonly/stereo/complete.wav");  // no index.theme: stereo/ is looked in
    writeOga(sounds / "mine/stereo/complete.oga");
    writeWav(user / "sounds/mine/stereo/complete.wav");
    writeText(sounds / "surround/index.theme", index("", "5.1", "[5.1]\nOutputProfile=5.1\n"));
    writeOga(sounds / "surround/5.1/complete.oga");
    writeText(sounds / "loop-a/index.theme", index("loop-b", "stereo", stereo));
    writeText(sounds / "loop-b/index.theme", index("loop-a", "stereo", stereo));
    writeText(sounds / "broken/stereo/complete.oga", "not a sound at all");
    fs::create_directories(bare / "sounds");

    const fs::path freedesktop = sounds / "freedesktop/stereo/complete.oga";
    struct Case {
        const char* name;
        std::string theme;
        fs::path dataDirs;
        std::optional<fs::path> played;  // none: our own sound
    };
    const std::vector<Case> cases = {
        {"the theme's own sound, .oga before .wav", "ocean", system,
         sounds / "ocean/stereo/complete.oga"},
        {"a theme without it inherits it", "child", system, sounds / "ocean/stereo/complete.oga"},
        {"a theme of .wav sounds", "wavonly", system, sounds / "wavonly/stereo/complete.wav"},
        {"the user's folder before the system's", "mine", system,
         user / "sounds/mine/stereo/complete.wav"},
        {"a missing theme falls back to freedesktop", "nosuch", system, freedesktop},
        {"no theme named", "", system, freedesktop},
        {"a theme name leaving the sounds folder", "../sounds/ocean", system, freedesktop},
        {"folders for another output are passed over", "surround", system, freedesktop},
        {"themes inheriting each other", "loop-a", system, freedesktop},
        {"a file that is no sound", "broken", system, std::nullopt},
        {"no theme has the sound", "ocean", bare, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment("XDG_DATA_HOME", user.c_str());
        environment.set("XDG_DATA_DIRS", c.dataDirs.c_str());
        setDesktopTheme(c.theme);
        const Heard heard = moveEnds();
        EXPECT_EQ(heard.played, c.played);
        EXPECT_EQ(heard.ownSounds, c.played ? 0 : 1);
        if (c.played) {
            EXPECT_GT(heard.decodedSamples, 0u);
        }
    }
}

// The freedesktop theme as Debian ships it (sound-theme-freedesktop): its "complete" is an
// Ogg Vorbis file, which the program's sound file reader decodes.
TEST_F(CompletionSound, TheInstalledFreedesktopThemesSoundDecodes) {
    TemporaryFolder user;
    ScopedEnvironment environment("XDG_DATA_HOME", user.path().c_str());
    environment.set("XDG_DATA_DIRS", "/usr/share");
    setDesktopTheme("freedesktop");
    const Heard heard = moveEnds();
    EXPECT_EQ(heard.played, fs::path("/usr/share/sounds/freedesktop/stereo/complete.oga"));
    EXPECT_GT(heard.decodedSamples, 10000u);
}

TEST(SoundThemeFolders, TheXdgDataFoldersInOrder) {
    struct Case {
        const char* name;
        const char* dataHome;
        const char* dataDirs;
        std::vector<fs::path> folders;
    };
    const std::vector<Case> cases = {
        {"both set", "/data/home", "/a:/b/", {"/data/home", "/a", "/b/"}},
        {"unset", nullptr, nullptr, {"/home/ana/.local/share", "/usr/local/share", "/usr/share"}},
        {"empty", "", "", {"/home/ana/.local/share", "/usr/local/share", "/usr/share"}},
        {"relative entries are left out",
         "data",
         "share::/opt/share:./x",
         {"/home/ana/.local/share", "/opt/share"}},
        {"only relative entries", "/h", "share", {"/h", "/usr/local/share", "/usr/share"}},
        {"a folder named twice counts once", "/usr/share", "/usr/share:/b", {"/usr/share", "/b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment("HOME", "/home/ana");
        environment.set("XDG_DATA_HOME", c.dataHome);
        environment.set("XDG_DATA_DIRS", c.dataDirs);
        EXPECT_EQ(SoundTheme::dataFolders(), c.folders);
    }
}

}  // namespace
}  // namespace dictova::testing

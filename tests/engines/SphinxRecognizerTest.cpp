/*
 * Recognizes spoken test phrases with the system's English language pack and compares whole-file,
 * in-memory and streamed results with the known texts. The tests share one recognizer that takes
 * one recognition at a time, so a stream has to be finished before another recognition can
 * succeed. A stream hands out events from accept and finish, and its final events carry the
 * recognized text. Other tests cover finding language packs and refusing unreadable input.
 */
#include "engines/sphinx/SphinxRecognizer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

#include <fstream>
#include <iterator>

#include "engines/EngineTestSupport.h"

namespace dictova {
namespace {

// The function-local static is built at the first call and then kept, so the language pack is
// loaded once for all tests. If the constructor throws, the next call tries again.
SphinxRecognizer& englishRecognizer() {
    static SphinxRecognizer recognizer(SphinxLanguagePack::systemRoot() / "en-us");
    return recognizer;
}

// Partial events are skipped, as their text is provisional. Finals "a" and "b" give "a b", and a
// list without finals gives an empty string.
std::string joinedFinals(const std::vector<SphinxEvent>& events) {
    std::string text;
    for (const auto& e : events) {
        if (e.kind != SphinxEvent::Kind::final)
            continue;
        if (!text.empty())
            text += ' ';
        text += e.text;
    }
    return text;
}

TEST(SphinxRecognizer, RecognisesFestivalPhrasesWordForWord) {
    const auto phrases = test::phrases();
    // Without this check an empty phrase list would let the loop pass without testing anything.
    ASSERT_GE(phrases.size(), 5u);
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        // The files count from 1 and the phrases from 0, so 1.wav holds phrases[0].
        const auto file = test::speechFile(std::to_string(i + 1) + ".wav");
        EXPECT_EQ(englishRecognizer().recognizeFile(file), phrases[i]) << file;
    }
}

// A recorder that stopped before fixing up its header leaves the data size at
// its placeholder; the audio that is there still counts.
TEST(SphinxRecognizer, ReadsAFileWhoseHeaderClaimsMoreAudioThanItHolds) {
    std::ifstream in(test::speechFile("1.wav"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    // The four bytes after the "data" tag hold the chunk size; with all bits set they claim
    // 4294967295 bytes.
    bytes.replace(data + 4, 4, "\xff\xff\xff\xff");
    const auto file = test::fileWithContent("unfinished.wav", bytes);
    // Fetched before memory is measured, so that loading the language pack counts towards the
    // present size and does not run under the tight limit.
    auto& recognizer = englishRecognizer();

    // The placeholder claims 4 GiB; reading the file must not need that much.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    std::ifstream status("/proc/self/status");
    std::uint64_t vmKiB = 0;
    for (std::string line; std::getline(status, line);) {
        // The value is in KiB. stoull skips the blanks before the number and stops at the unit
        // after it.
        if (line.rfind("VmSize:", 0) == 0)
            vmKiB = std::stoull(line.substr(7));
    }
    ASSERT_GT(vmKiB, 0u);
    rlimit tight = before;
    // The limit is the present size plus 1 GiB. Shifting by 10 turns KiB into bytes, so 500000 KiB
    // become 512000000 bytes before the GiB is added. min keeps the new limit from exceeding the
    // old one.
    tight.rlim_cur = std::min<rlim_t>(before.rlim_cur, (vmKiB << 10) + (std::uint64_t(1) << 30));
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    std::string text;
    // An exception is recorded here and goes no further, so the old limit is put back below.
    // Otherwise the tight limit would stay in force for the tests that follow.
    try {
        text = recognizer.recognizeFile(file);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    setrlimit(RLIMIT_AS, &before);
    EXPECT_EQ(text, test::phrases().at(0));
}

TEST(SphinxRecognizer, StreamsPartialsAndAFinalTextPerUtterance) {
    const auto phrases = test::phrases();
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        SCOPED_TRACE(phrases[i]);
        const auto samples = test::readWav(test::speechFile(std::to_string(i + 1) + ".wav"));
        auto stream = englishRecognizer().startStream();
        std::vector<SphinxEvent> events;
        for (std::size_t at = 0; at < samples.size(); at += 1600) {  // 100 ms buffers
            // The last buffer may be shorter: 4000 samples are sent as 1600, 1600 and 800.
            const auto n = std::min<std::size_t>(1600, samples.size() - at);
            auto more = stream.accept(std::span(samples).subspan(at, n));
            events.insert(events.end(), more.begin(), more.end());
        }
        auto last = stream.finish();
        events.insert(events.end(), last.begin(), last.end());

        EXPECT_EQ(joinedFinals(events), phrases[i]);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front().kind, SphinxEvent::Kind::partial);
        EXPECT_TRUE(stream.finish().empty());
    }
}

TEST(SphinxRecognizer, EachUtteranceOfAStreamEndsWithItsOwnFinalText) {
    auto first = test::readWav(test::speechFile("1.wav"));
    const auto second = test::readWav(test::speechFile("3.wav"));
    // One second of silence between the phrases lets the recognizer end the first utterance before
    // the second begins.
    first.insert(first.end(), 16000, 0.0f);
    first.insert(first.end(), second.begin(), second.end());

    auto stream = englishRecognizer().startStream();
    auto events = stream.accept(first);
    auto rest = stream.finish();
    events.insert(events.end(), rest.begin(), rest.end());
    std::vector<std::string> finals;
    for (const auto& e : events) {
        if (e.kind == SphinxEvent::Kind::final)
            finals.push_back(e.text);
    }
    const auto phrases = test::phrases();
    EXPECT_EQ(finals, (std::vector<std::string>{phrases[0], phrases[2]}));
    // The same audio in a single call gives both texts joined by a space. This relies on the
    // stream above being finished.
    EXPECT_EQ(englishRecognizer().recognize(first), phrases[0] + " " + phrases[2]);
}

TEST(SphinxRecognizer, OneRecognitionAtATime) {
    auto stream = englishRecognizer().startStream();
    EXPECT_THROW(englishRecognizer().startStream(), EngineError);
    EXPECT_THROW(englishRecognizer().recognize(test::noise(1)), EngineError);
    // Finishing frees the recognizer even though the stream object is still in scope.
    stream.finish();
    EXPECT_NO_THROW(englishRecognizer().recognize(std::vector<float>(1600, 0.0f)));
}

TEST(SphinxLanguagePack, FindsTheSystemPackAndRefusesIncompleteFolders) {
    const auto packs =
        SphinxLanguagePack::installed({"/nonexistent", SphinxLanguagePack::systemRoot()});
    ASSERT_FALSE(packs.empty());
    EXPECT_EQ(packs.front().language, "en-us");
    EXPECT_EQ(packs.front().languageModel.filename(), "en-us.lm.bin");
    EXPECT_EQ(packs.front().dictionary.filename(), "cmudict-en-us.dict");

    // A dictionary alone is not a complete pack, so inFolder finds nothing here.
    const auto half = test::fileWithContent("only.dict", "hello HH AH L OW\n").parent_path();
    EXPECT_FALSE(SphinxLanguagePack::inFolder(half));
    EXPECT_FALSE(SphinxLanguagePack::inFolder("/nonexistent"));
}

TEST(SphinxRecognizer, RefusesWhatItCannotRead) {
    try {
        SphinxRecognizer missing("/nonexistent/en-us");
        FAIL();
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), EngineError::Kind::modelNotFound);
    }
    EXPECT_THROW(englishRecognizer().recognizeFile(test::fileWithContent("text.wav", "not audio")),
                 EngineError);
    EXPECT_THROW(englishRecognizer().recognizeFile("/nonexistent.wav"), EngineError);
}

}  // namespace
}  // namespace dictova

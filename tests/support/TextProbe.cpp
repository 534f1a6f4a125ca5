/*
 * Runs the probe as a child process and follows it through a report file in a temporary folder.
 * The constructor turns the options into arguments and environment, then starts the process. From
 * then on readReport() parses the lines added since its last call and folds them into the stored
 * state. Queries such as text() and keys() call it first, and the wait functions poll in the same
 * way. Nothing is read in the background, so window() holds 0 until another call has read the
 * ready line.
 */
#include "support/TextProbe.h"

#include <sstream>
#include <thread>

#include "support/Polling.h"

namespace dictova::testing {
namespace {

// The probe writes its report as things happen; reading it is cheap.
constexpr std::chrono::milliseconds pollInterval{20};

// Decodes two digits at a time, so "6869" gives the bytes 0x68 and 0x69, "hi". Writing the bound
// as index + 1 < size keeps an empty string from underflowing, and a lone last digit is ignored.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t index = 0; index + 1 < hex.size(); index += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(index, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace

TextProbe::TextProbe(Options options) {
    std::vector<std::string> arguments{DICTOVA_TEXT_PROBE, "--report",
                                       (folder_ / "report").string(), "--class",
                                       options.instanceName + ":" + options.className};
    if (options.terminal) {
        arguments.emplace_back("--terminal");
    }
    if (options.fetchesApart) {
        arguments.emplace_back("--fetch-apart");
    }
    // Each clipboard entry gets a numbered file, because an argument cannot carry zero bytes; the
    // first text/plain entry becomes "text/plain=<folder>/clipboard-0". The files must be written
    // before the process starts, as the probe reads them while starting up.
    int index = 0;
    for (const auto& [type, bytes] : options.clipboard) {
        const auto file = folder_ / ("clipboard-" + std::to_string(index++));
        writeFile(file, bytes);
        arguments.emplace_back("--clipboard");
        arguments.push_back(type + "=" + file.string());
    }
    // Plain assignment replaces a caller's value for the same name, while try_emplace leaves a
    // caller's AT_SPI_BUS_ADDRESS in place.
    auto environment = options.environment;
    environment["DISPLAY"] = options.display;
    environment["QT_QPA_PLATFORM"] = "xcb";
    // Qt's bridge registers nowhere when handed the accessibility bus directly; it finds the
    // bus through the session bus.
    environment.try_emplace("AT_SPI_BUS_ADDRESS", std::nullopt);
    environment["XDG_RUNTIME_DIR"] = folder_.path().string();
    environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] =
        options.accessible ? std::optional<std::string>("1") : std::nullopt;
    if (!options.accessible) {
        environment["QT_ACCESSIBILITY"] = "0";
    }
    process_ = std::make_unique<ChildProcess>(
        ChildProcess::Options{.arguments = arguments,
                              .environment = environment,
                              .workingDirectory = {},
                              .readyDescriptor = {},
                              .outputFile = (folder_ / "output").string()});
}

// Members are destroyed in reverse order of declaration, so process_ goes before folder_, which
// holds the files the probe uses.
TextProbe::~TextProbe() = default;

void TextProbe::readReport() {
    const std::string report = readFile(folder_ / "report");
    // Only whole lines: the probe may be writing the next one.
    const auto end = report.rfind('\n');
    // consumed_ is the offset just past the last newline parsed. With "ready 7\ntext 61" the
    // newline is at 7, so consumed_ becomes 8 and the partial text line waits for a later call.
    if (end == std::string::npos || end + 1 <= consumed_) {
        return;
    }
    std::istringstream lines(report.substr(consumed_, end + 1 - consumed_));
    consumed_ = end + 1;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "ready") {
            words >> window_;
            ready_ = true;
        } else if (kind == "text") {
            // "text <hex> <ns>": the hex is empty for an empty field, so split by hand.
            const std::string rest = line.size() > 5 ? line.substr(5) : std::string();
            // An empty field arrives as "text  900", leaving " 900" here: the space is at 0, so
            // the text is empty and 900 is the time. Without a space the whole rest is hex and
            // lastChange_ keeps its value.
            const auto space = rest.find(' ');
            text_ = fromHex(rest.substr(0, space));
            if (space != std::string::npos) {
                lastChange_ = std::chrono::steady_clock::time_point(
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::nanoseconds(std::stoll(rest.substr(space + 1)))));
            }
        } else if (kind == "key") {
            Key key;
            words >> key.name >> key.modifiers;
            keys_.push_back(key);
            // A press is stored in both lists, a release in strokes_ alone, so strokes_ keeps the
            // order between them.
            strokes_.push_back({true, key.name, key.modifiers});
        } else if (kind == "up") {
            Stroke stroke{false, {}, {}};
            words >> stroke.name >> stroke.modifiers;
            strokes_.push_back(stroke);
        }
    }
}

bool TextProbe::waitUntilReady(std::chrono::milliseconds timeout) {
    return pollUntil(
               [&] {
                   readReport();
                   // Polling also ends when the probe exits, so a failed start need not use up the
                   // timeout; the ready_ test afterwards tells the two outcomes apart.
                   return ready_ || !process_->running();
               },
               timeout, pollInterval) &&
           ready_;
}

std::string TextProbe::text() {
    readReport();
    return text_;
}

bool TextProbe::waitForText(const std::string& expected, std::chrono::milliseconds timeout) {
    // Only the newest text is kept, so a value that is replaced between two polls is missed.
    return pollUntil([&] { return text() == expected; }, timeout, pollInterval);
}

std::optional<std::chrono::steady_clock::time_point> TextProbe::lastChange() {
    readReport();
    return lastChange_;
}

std::vector<TextProbe::Key> TextProbe::keys() {
    readReport();
    return keys_;
}

std::vector<TextProbe::Stroke> TextProbe::strokes() {
    readReport();
    return strokes_;
}

bool TextProbe::waitForKey(const Key& key, std::chrono::milliseconds timeout) {
    return pollUntil(
        [&] {
            // The list is never cleared, so a matching key received before this call counts too.
            for (const auto& received : keys()) {
                if (received == key) {
                    return true;
                }
            }
            return false;
        },
        timeout, pollInterval);
}

}  // namespace dictova::testing

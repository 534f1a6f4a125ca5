/*
 * Sends one recording to a cloud speech service as a multipart form and gives back the transcribed
 * text. A call runs in a fixed order: the size is checked before the file is read, language and
 * model are mapped to the vendor's terms, the file is loaded and wrapped into the form, the form
 * is posted, and the JSON answer is reduced to its text field. A standard exception from the read
 * onwards is logged with the elapsed time and then passed on to the caller.
 */
#include "app/live/cloud_transcription/CloudTranscriptionClientLive.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/live/ai_enhance/PerformRequest.h"
#include "core/catalog/CloudTranscriptionModelRegistry.h"
#include "core/json/Json.h"
#include "core/log/DictovaLog.h"
#include "core/log/ElapsedText.h"
#include "core/records/UsageStats.h"
#include "core/values/Uuid.h"
#include "platform/net/VendorEndpoints.h"

namespace dictova {
namespace fs = std::filesystem;
namespace {

// What differs between the vendors in the address and the form: host, path and the names of two
// fields. The views point at string literals, so a row can be copied and kept freely.
struct VendorRow {
    VendorEndpoints::Vendor host;
    std::string_view path;
    std::string_view modelPart;
    std::string_view languagePart;
};

VendorRow rowOf(CloudTranscriptionVendor vendor) {
    using VendorEndpoints::Vendor;
    switch (vendor) {
        case CloudTranscriptionVendor::openai:
            return {Vendor::openAI, "/v1/audio/transcriptions", "model", "language"};
        case CloudTranscriptionVendor::groq:
            return {Vendor::groq, "/openai/v1/audio/transcriptions", "model", "language"};
        case CloudTranscriptionVendor::mistral:
            return {Vendor::mistral, "/v1/audio/transcriptions", "model", "language"};
        // ElevenLabs leaves the switch for the return below, which also catches a value outside
        // the enumeration, so the function returns on every path.
        case CloudTranscriptionVendor::elevenlabs:
            break;
    }
    return {Vendor::elevenLabs, "/v1/speech-to-text", "model_id", "language_code"};
}

std::string readWholeFile(const fs::path& audio) {
    std::ifstream in(audio, std::ios::binary);
    // A failed open is not bound by the standard to set errno, so EIO stands in for zero and the
    // error cannot read as success.
    if (!in)
        throw fs::filesystem_error("cannot read the recording", audio,
                                   std::error_code(errno ? errno : EIO, std::generic_category()));
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw fs::filesystem_error("cannot read the recording", audio,
                                   std::make_error_code(std::errc::io_error));
    return bytes;
}

}  // namespace

CloudTranscriptionClientLive::CloudTranscriptionClientLive()
    : CloudTranscriptionClientLive(Options{}) {}
CloudTranscriptionClientLive::CloudTranscriptionClientLive(Options options) : options_(options) {}

std::string CloudTranscriptionClientLive::mimeType(const fs::path& audio) {
    // For "Memo.M4A" the extension arrives as ".M4A"; the dot is cut off, the letters are lowered,
    // and "m4a" gives "audio/mp4".
    std::string extension = audio.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    // Lowers ASCII letters by arithmetic, so the result does not depend on the process locale.
    for (auto& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension == "m4a")
        return "audio/mp4";
    if (extension == "mp3")
        return "audio/mpeg";
    if (extension == "webm")
        return "audio/webm";
    if (extension == "ogg")
        return "audio/ogg";
    return "audio/wav";
}

TranscriptionUpload CloudTranscriptionClientLive::upload(
    CloudTranscriptionVendor vendor, const fs::path& audio, std::string_view fileBytes,
    const std::string& apiKey, const std::string& batchModel,
    const std::optional<std::string>& languageCode, const std::string& boundary) {
    const VendorRow row = rowOf(vendor);
    TranscriptionUpload request;
    request.url = VendorEndpoints::baseURL(row.host) + std::string(row.path);
    // ElevenLabs takes the bare key in a header of its own, the others take it as a bearer token.
    if (vendor == CloudTranscriptionVendor::elevenlabs)
        request.headers.emplace_back("xi-api-key", apiKey);
    else
        request.headers.emplace_back("Authorization", "Bearer " + apiKey);
    // The boundary announced here must be the one written between the parts below, and it must not
    // occur in the audio; transcribe passes a fresh random UUID.
    request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);

    const std::string crlf = "\r\n";
    std::string& body = request.body;
    // The 512 bytes are room for part headers and short fields, so the audio is usually not copied
    // again as the body grows.
    body.reserve(fileBytes.size() + 512);
    body += "--" + boundary + crlf;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" +
            audio.filename().string() + "\"" + crlf;
    // The second CRLF is the empty line that ends the part's headers; what follows counts as
    // content, byte for byte.
    body += "Content-Type: " + mimeType(audio) + crlf + crlf;
    body += fileBytes;
    // This CRLF belongs to the delimiter that follows, not to the audio.
    body += crlf;
    body += "--" + boundary + crlf;
    body +=
        "Content-Disposition: form-data; name=\"" + std::string(row.modelPart) + "\"" + crlf + crlf;
    body += batchModel + crlf;
    // Without a language code the field is left out altogether instead of being sent empty.
    if (languageCode) {
        body += "--" + boundary + crlf;
        body += "Content-Disposition: form-data; name=\"" + std::string(row.languagePart) + "\"" +
                crlf + crlf;
        body += *languageCode + crlf;
    }
    // The two hyphens after the boundary mark the end of the form; without them a parser would
    // expect another part.
    body += "--" + boundary + "--" + crlf;
    return request;
}

std::string CloudTranscriptionClientLive::transcribe(const fs::path& audio,
                                                     CloudTranscriptionVendor vendor,
                                                     const std::string& apiKey,
                                                     const std::string& model,
                                                     const std::optional<std::string>& language,
                                                     std::stop_token stop) const {
    // Throws when the file is missing. This and the size check stand before the try block, so
    // their errors are not logged here.
    const std::uintmax_t size = fs::file_size(audio);
    // The error carries the size in MiB: a file of 31457280 bytes is refused and reported as 30.0.
    if (size > maximumFileSize)
        throw CloudTranscriptionError::fileTooLarge(static_cast<double>(size) / 1048576.0);
    const auto languageCode = CloudTranscriptionVendors::languageCode(vendor, language);
    const std::string batchModel = CloudTranscriptionModelRegistry::batchModelId(model);
    const std::string vendorName(rawValue(vendor));
    const auto& log = DictovaLog::cloudTranscription();
    log.info("Starting %s transcription, model=%s, fileSize=%ld bytes", vendorName, batchModel,
             static_cast<long>(size));

    const auto start = std::chrono::steady_clock::now();
    try {
        // The string from readWholeFile lives until the end of this statement, which is long
        // enough because upload copies the bytes into the body.
        const auto request = upload(vendor, audio, readWholeFile(audio), apiKey, batchModel,
                                    languageCode, Uuid::random().string());
        // The stop token is handed to the post alone; the size check and the file read before it
        // do not look at it.
        const auto answer = json::parse(postToVendor(request.url, request.body, request.headers,
                                                     options_.timeout, apiKey, log, std::move(stop),
                                                     &CloudTranscriptionError::apiError));
        // The answer is checked in steps, first object, then presence of the field, then its type,
        // so the error tells which expectation was broken.
        if (!answer.is_object())
            json::typeMismatch("", "an object", answer);
        const auto text = answer.find("text");
        if (text == answer.end())
            throw json::JsonError("text: missing");
        if (!text->is_string())
            json::typeMismatch("text", "a string", *text);
        std::string result = boundedVendorText(text->get<std::string>());
        // Logs the length of the transcript, not its words.
        log.info("Success: %s returned %ld chars in %ss", vendorName,
                 static_cast<long>(UsageStats::characterCount(result)), secondsSinceText(start));
        return result;
    } catch (const std::exception& error) {
        log.error("ERROR: %s failed after %ss — %s", vendorName, secondsSinceText(start),
                  std::string(error.what()));
        // A bare throw keeps the exception's own type, which callers may catch; throwing `error`
        // would slice it to std::exception.
        throw;
    }
}

CloudTranscriptionClient CloudTranscriptionClientLive::client() const {
    CloudTranscriptionClient client;
    client.transcribe = [live = *this](const fs::path& audio, CloudTranscriptionVendor vendor,
                                       const std::string& apiKey, const std::string& model,
                                       const std::optional<std::string>& language,
                                       std::stop_token stop) {
        return live.transcribe(audio, vendor, apiKey, model, language, std::move(stop));
    };
    return client;
}

// The temporary object ends with this statement; the record goes on working because its closure
// holds a copy of it.
CloudTranscriptionClient CloudTranscriptionClientLive::liveValue() {
    return CloudTranscriptionClientLive().client();
}

}  // namespace dictova

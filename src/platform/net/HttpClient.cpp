/*
 * Sends HTTP requests through libcurl and returns the final answer, with its body in memory or in
 * a file. send and download each pair a Transfer with a BodySink. Transfer::run follows redirects
 * itself, calling perform once per address, and perform drives libcurl until the request ends or
 * is cancelled. Meanwhile libcurl calls onHeader and onBody on the same thread; they fill the
 * Transfer's fields and pass body chunks to the sink. onBody can stop a transfer only by returning
 * too small a count, so it leaves a flag that tells perform why.
 */
#include "platform/net/HttpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

#include "core/records/DownloadErrorMessage.h"
#include "platform/net/VendorEndpoints.h"

namespace dictova::net {

namespace {

constexpr std::string_view kUserAgent = "Dictova/0.1";

// libcurl wants its global set-up done before other calls. call_once makes threads that arrive
// together wait until the first has finished it.
void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts matter too: tolower is undefined for a negative char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    // Header lines arrive from libcurl with their line end still on, which is why line breaks are
    // cut here.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

bool isRedirectStatus(long status) {
    // Other 3xx codes, such as 304, are final answers and go back to the caller.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// This and the next deleters let unique_ptr release libcurl's objects on every way out, exceptions
// included.
struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// Text handed out by libcurl's URL functions has to go back through curl_free, not delete.
struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};

// Scheme, host and port of an absolute URL, lower-cased; empty when it is none.
std::string originOf(const std::string& url) {
    std::unique_ptr<CURLU, UrlCleanup> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return {};
    }
    std::string origin;
    for (auto part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* raw = nullptr;
        // The scheme's default port is filled in, so an https address without a port and the same
        // one with :443 give the same origin, ending in |443|.
        const auto flags = part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0u;
        if (curl_url_get(handle.get(), part, &raw, flags) == CURLUE_OK && raw != nullptr) {
            std::unique_ptr<char, CurlFree> owned(raw);
            origin += raw;
        }
        // Added even when a part is missing, so that the parts keep their places and cannot run
        // together.
        origin += '|';
    }
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}

bool isHttps(std::string_view url) {
    return url.size() >= 8 && equalsIgnoringCase(url.substr(0, 8), "https://");
}

// Headers that may follow a redirect to another origin; everything else the
// caller set (keys, cookies, tokens) stays with the origin it was meant for.
bool survivesCrossOriginRedirect(std::string_view name) {
    return equalsIgnoringCase(name, "Accept") || equalsIgnoringCase(name, "Accept-Language") ||
           equalsIgnoringCase(name, "Content-Type") || equalsIgnoringCase(name, "User-Agent");
}

// Expects a code other than CURLE_OK, since every branch throws. libcurl's own text is added to
// the message where one kind of error covers several causes.
[[noreturn]] void throwForCurlCode(CURLcode code) {
    const std::string detail = curl_easy_strerror(code);
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            throw URLError(URLError::notConnectedToInternet,
                           "Could not connect to the server (" + detail + ").");
        // The connect limit, the idle limit and the total limit that perform sets all end in this
        // code.
        case CURLE_OPERATION_TIMEDOUT:
            throw URLError(URLError::timedOut, "The request timed out.");
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            throw URLError(URLError::networkConnectionLost,
                           "The network connection was lost (" + detail + ").");
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_USE_SSL_FAILED:
            throw URLError(URLError::secureConnectionFailed,
                           "A secure connection to the server could not be made (" + detail + ").");
        case CURLE_URL_MALFORMAT:
            throw URLError(URLError::badURL, "The address is not valid.");
        case CURLE_UNSUPPORTED_PROTOCOL:
            throw URLError(URLError::unsupportedURL, "The address is not supported.");
        case CURLE_TOO_MANY_REDIRECTS:
            throw URLError(URLError::httpTooManyRedirects, "Too many redirects.");
        case CURLE_WEIRD_SERVER_REPLY:
            throw URLError(URLError::badServerResponse, "The server sent a malformed answer.");
        // CURLE_FAILED_INIT, which perform sets when the multi handle itself fails, is one of the
        // codes that end here.
        default:
            throw URLError(URLError::unknown, "The request failed (" + detail + ").");
    }
}

bool isSuccessStatus(long status) {
    return status >= 200 && status < 300;
}

// What a sink says to a chunk of the body.
enum class Take {
    more,      // keep reading
    enough,    // the rest is not needed: end the transfer, the answer stands
    tooLarge,  // more than the caller can take: the call fails
    failed,    // the sink could not store it (see FileSink::writeErrno)
};

// Keeps the start of an error answer's body, up to `limit` bytes.
Take keepErrorBody(std::string& body, std::string_view chunk, std::size_t limit) {
    // Taking the smaller of the two keeps the subtraction from going below zero. With a limit of
    // 10 and 8 bytes kept, a chunk of 5 adds 2 and the answer is enough.
    const auto room = limit - std::min(limit, body.size());
    body.append(chunk.substr(0, room));
    return body.size() >= limit ? Take::enough : Take::more;
}

// Where the body of the final answer goes. Bodies of redirects are dropped.
class BodySink {
  public:
    virtual ~BodySink() = default;
    // Called for every chunk of the final answer's body.
    virtual Take write(long status, std::string_view chunk,
                       std::optional<std::uint64_t> expected) = 0;
    // A new attempt (after a redirect) starts: forget what the last one wrote.
    virtual void restart() = 0;
};

// Collects the body in a string that send moves out once the transfer is done. A successful body
// over its limit fails the call, while an error body is merely cut at its own limit.
class MemorySink final : public BodySink {
  public:
    explicit MemorySink(const HttpOptions& options)
        : maxBody_(options.maxBodySize), maxErrorBody_(options.maxErrorBodySize) {}

    Take write(long status, std::string_view chunk,
               std::optional<std::uint64_t> expected) override {
        if (!isSuccessStatus(status)) {
            return keepErrorBody(body, chunk, maxErrorBody_);
        }
        // An announced length says it before a byte is kept.
        if ((expected && *expected > maxBody_) || chunk.size() > maxBody_ - body.size()) {
            // Within one attempt a successful body never grows past maxBody_, so the subtraction
            // above cannot wrap. With a limit of 100 and 90 bytes kept, a chunk of 11 is refused.
            return Take::tooLarge;
        }
        body.append(chunk);
        return Take::more;
    }
    void restart() override { body.clear(); }
    std::string body;

  private:
    std::size_t maxBody_;
    std::size_t maxErrorBody_;
};

// Streams a successful body to the destination and keeps the start of an error body in memory. The
// file is opened at the first successful chunk, or in finish for an empty body, so an error answer
// neither creates nor truncates it.
class FileSink final : public BodySink {
  public:
    FileSink(std::filesystem::path destination, const HttpProgress& progress,
             std::size_t maxErrorBody)
        : destination_(std::move(destination)), progress_(progress), maxErrorBody_(maxErrorBody) {}
    // Closes the descriptor but leaves the file, since after a success it is the result. Removing
    // it takes a call to restart.
    ~FileSink() override { close(); }

    Take write(long status, std::string_view chunk,
               std::optional<std::uint64_t> expected) override {
        if (!isSuccessStatus(status)) {
            return keepErrorBody(errorBody, chunk, maxErrorBody_);
        }
        if (!open()) {
            return Take::failed;
        }
        // write may store part of a chunk, so the loop goes on with the rest.
        while (!chunk.empty()) {
            const auto written = ::write(fd_, chunk.data(), chunk.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                // Saved at once, because later calls may change errno before the error is
                // reported.
                writeErrno = errno;
                return Take::failed;
            }
            chunk.remove_prefix(static_cast<std::size_t>(written));
            bytesWritten += static_cast<std::uint64_t>(written);
        }
        if (progress_) {
            // Runs inside libcurl's callback on the thread that called download, so a slow
            // function holds up the transfer. It gets the running total, and `expected` is empty
            // when no length is known.
            progress_(bytesWritten, expected);
        }
        return Take::more;
    }

    // Runs before each attempt and again when download fails. The descriptor is closed before the
    // file is removed, and a destination this sink never opened is left alone.
    void restart() override {
        close();
        removeFile();
        bytesWritten = 0;
        errorBody.clear();
    }

    // A 2xx answer with an empty body still leaves an (empty) file.
    void finish(long status) {
        if (status >= 200 && status < 300) {
            if (!open()) {
                throw std::system_error(writeErrno, std::generic_category(),
                                        "Could not write the downloaded file");
            }
            // EINVAL means that the destination is of a kind that cannot be synced, such as a
            // pipe, and is not a failed write.
            if (::fsync(fd_) != 0 && errno != EINVAL) {
                writeErrno = errno;
            }
            // close can be the first call to report a failed write, so its result counts, but an
            // earlier error is kept as the cause.
            if (::close(fd_) != 0 && writeErrno == 0) {
                writeErrno = errno;
            }
            // Cleared before the throw below, or the descriptor would be closed a second time by
            // restart or the destructor.
            fd_ = -1;
            if (writeErrno != 0) {
                throw std::system_error(writeErrno, std::generic_category(),
                                        "Could not write the downloaded file");
            }
        }
    }

    void removeFile() {
        if (created_) {
            std::error_code ignored;
            std::filesystem::remove(destination_, ignored);
            created_ = false;
        }
    }

    std::uint64_t bytesWritten = 0;
    std::string errorBody;
    int writeErrno = 0;

  private:
    // Does nothing when the file is already open, so write can call it for each chunk without
    // truncating what is there.
    bool open() {
        if (fd_ >= 0) {
            return true;
        }
        fd_ = ::open(destination_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            writeErrno = errno;
            return false;
        }
        // Also set when the file existed before: O_TRUNC has emptied it by now, so nothing of the
        // old contents is lost by removing it.
        created_ = true;
        return true;
    }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    std::filesystem::path destination_;
    // A reference, so the caller's function has to outlive the sink.
    const HttpProgress& progress_;
    std::size_t maxErrorBody_;
    int fd_ = -1;
    bool created_ = false;
};

// What to send. run rewrites the method, address and body as it follows redirects.
struct Request {
    std::string method;
    std::string url;
    std::string body;
    // Held by reference, so the caller's options must outlive the transfer.
    const HttpOptions& options;
    std::stop_token stop;
};

struct Outcome {
    long status = 0;
    HttpHeaders headers;
    // The address that gave this answer, which after redirects is not the one asked for.
    std::string url;
    bool bodyCut = false;
};

// Carries one request through its redirects to a final answer. It is meant for a single run,
// because run changes request_ and moves the headers out. libcurl holds a pointer to the object
// during perform, so it must stay where it is until then.
class Transfer {
  public:
    Transfer(Request request, BodySink& sink) : request_(std::move(request)), sink_(sink) {}

    Outcome run() {
        initialiseCurl();
        // Checked before a connection is made; redirect targets get the same check further down.
        if (!VendorEndpoints::isAllowedURL(request_.url)) {
            throw URLError(URLError::unsupportedURL,
                           "Only https addresses are allowed (plain http only to this machine).");
        }
        // A copy, because redirects may take headers away and the caller's options are const.
        HttpHeaders headers = request_.options.headers;
        std::string origin = originOf(request_.url);
        // Counts redirects followed, not requests: with maxRedirects at 2 up to three requests are
        // sent, and a redirect in the third answer throws. With 0 the first redirect throws.
        for (int redirects = 0;; ++redirects) {
            if (request_.stop.stop_requested()) {
                throw URLError(URLError::cancelled, "The download was cancelled.");
            }
            sink_.restart();
            perform(headers);
            // A redirect status without a Location header leads nowhere, so it is returned as the
            // answer.
            if (!isRedirectStatus(status_) || !location_) {
                return Outcome{status_, std::move(responseHeaders_), request_.url, bodyCut_};
            }
            if (redirects >= request_.options.maxRedirects) {
                throw URLError(URLError::httpTooManyRedirects, "Too many redirects.");
            }
            const std::string next = *location_;
            // Once on https the chain has to stay there; a step down to http is refused even to an
            // address that would be allowed at the start.
            if (!VendorEndpoints::isAllowedURL(next) || (isHttps(request_.url) && !isHttps(next))) {
                throw URLError(URLError::secureConnectionFailed,
                               "The server redirected to an address that is not secure.");
            }
            if (const auto nextOrigin = originOf(next); nextOrigin != origin) {
                // The headers are gone for the rest of the chain: a later redirect back to the
                // first origin does not bring them back.
                std::erase_if(headers, [](const auto& header) {
                    return !survivesCrossOriginRedirect(header.first);
                });
                origin = nextOrigin;
            }
            // 303 asks for a GET at the new address, and for 301 and 302 a POST becomes a GET, as
            // browsers do. 307 and 308 send the same method and body again.
            if (status_ == 303 ||
                ((status_ == 301 || status_ == 302) && request_.method == "POST")) {
                request_.method = "GET";
                request_.body.clear();
                // Content-Type described the body that was just dropped.
                std::erase_if(headers, [](const auto& header) {
                    return equalsIgnoringCase(header.first, "Content-Type");
                });
            }
            // Also the base against which the next relative Location is resolved.
            request_.url = next;
        }
    }

  private:
    // Sends request_ once, with new handles, and leaves the answer in status_, location_ and
    // responseHeaders_. It returns normally only when there is an answer to use, which may be one
    // with an error status; failed transfers throw.
    void perform(const HttpHeaders& headers) {
        // Left over from the last address, these would be taken for this answer: an old location_,
        // for example, would make run follow a redirect twice.
        status_ = 0;
        location_.reset();
        responseHeaders_.clear();
        aborted_ = false;
        bodyCut_ = false;
        bodyTooLarge_ = false;

        std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
        std::unique_ptr<CURLM, MultiCleanup> multi(curl_multi_init());
        if (!easy || !multi) {
            throw URLError(URLError::unknown, "The network library could not start a transfer.");
        }
        easy_ = easy.get();

        // libcurl keeps the pointer and does not copy the list, so it has to live until the
        // transfer is over.
        std::unique_ptr<curl_slist, SlistCleanup> headerList;
        auto addHeader = [&](const std::string& line) {
            // For a list that is not empty, append returns the same head. Ownership is therefore
            // released before reset, which would otherwise free the list it is being given. On
            // failure the old list is still owned and gets freed.
            curl_slist* extended = curl_slist_append(headerList.get(), line.c_str());
            if (extended == nullptr) {
                throw std::bad_alloc();
            }
            (void)headerList.release();
            headerList.reset(extended);
        };
        for (const auto& [name, value] : headers) {
            // A header value with a line break would split into a header of the peer's choice.
            if (name.find_first_of("\r\n:") != std::string::npos ||
                value.find_first_of("\r\n") != std::string::npos) {
                throw URLError(URLError::unknown, "A request header is not valid.");
            }
            // libcurl sends a header without a value when it is written "Name;". Written "Name:"
            // it would be left out of the request.
            addHeader(value.empty() ? name + ";" : name + ": " + value);
        }
        addHeader("Expect:");  // no 100-continue round trip before bodies

        // Whole seconds, rounded up: 1500 ms gives (1500 + 999) / 1000 = 2. The minimum is 1
        // because 0 would switch the limit off.
        const auto idle = std::max<long>(
            1, static_cast<long>((request_.options.idleTimeout.count() + 999) / 1000));
        curl_easy_setopt(easy_, CURLOPT_URL, request_.url.c_str());
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
        // libcurl must not follow redirects by itself, or the address checks and header removal in
        // run would be passed by.
        curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
        // 2 asks that the certificate's name match the host.
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
        // Keeps libcurl from using signals for timeouts, which do not mix with threads.
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        // Requests to this machine go direct even when the environment names a proxy.
        curl_easy_setopt(easy_, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        // The temporary string is enough, as libcurl copies string options; CURLOPT_POSTFIELDS
        // below is the exception.
        curl_easy_setopt(easy_, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList.get());
        curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(request_.options.idleTimeout.count()));
        // Together with the next option this ends a transfer that stays under 1 byte a second for
        // `idle` seconds. A slow download that keeps moving is not cut by it, however long it
        // takes.
        curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, idle);
        if (request_.options.totalTimeout) {
            curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS,
                             static_cast<long>(request_.options.totalTimeout->count()));
        }
        if (request_.method == "GET") {
            curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
        } else if (request_.method == "HEAD") {
            curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
        } else {
            // A POST sets these even with an empty body, so that libcurl sends length 0 instead of
            // looking for data elsewhere.
            if (request_.method == "POST" || !request_.body.empty()) {
                curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(request_.body.size()));
                // The bytes are not copied, so request_.body must not change until the transfer
                // ends. The size is set separately because the body may hold null bytes.
                curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request_.body.data());
            }
            if (request_.method != "POST") {
                // Replaces just the method's word; whether a body is sent was settled by the
                // options above.
                curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
            }
        }
        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);

        // The transfer starts with the first curl_multi_perform, not here.
        if (curl_multi_add_handle(multi.get(), easy_) != CURLM_OK) {
            throw URLError(URLError::unknown, "The network library could not start a transfer.");
        }
        CURLcode result = CURLE_OK;
        bool cancelled = false;
        {
            // Wakes the transfer loop the moment the caller asks to stop.
            CURLM* raw = multi.get();
            // curl_multi_wakeup may be called from another thread while this one waits. Leaving
            // the block destroys the callback, which waits for a call in progress, so the multi
            // handle cannot be freed under it.
            std::stop_callback wake(request_.stop, [raw] { curl_multi_wakeup(raw); });
            for (;;) {
                int running = 0;
                // Does what can be done without waiting; onHeader and onBody run inside this call.
                if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                    result = CURLE_FAILED_INIT;
                    break;
                }
                // Tested after each round and before completion, so a stop request wins over a
                // transfer that has just finished.
                if (request_.stop.stop_requested()) {
                    cancelled = true;
                    break;
                }
                if (running == 0) {
                    int left = 0;
                    // No running transfer means it is over, not that it worked; the outcome is in
                    // the message.
                    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
                        if (message->msg == CURLMSG_DONE) {
                            result = message->data.result;
                        }
                    }
                    break;
                }
                // Sleeps until there is network activity or a wake-up, for at most a second.
                curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
            }
        }
        // onHeader found no status number, so libcurl's own is taken.
        if (status_ == 0) {
            curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status_);
        }
        curl_multi_remove_handle(multi.get(), easy_);
        // The handle is freed when this method ends, so the pointer is cleared first.
        easy_ = nullptr;

        // The order of these checks matters. Whenever onBody stops a transfer libcurl reports the
        // same CURLE_WRITE_ERROR, so the reasons noted in the flags are looked at before the code.
        if (cancelled || (aborted_ && request_.stop.stop_requested())) {
            throw URLError(URLError::cancelled, "The download was cancelled.");
        }
        if (bodyTooLarge_) {
            throw URLError(URLError::dataLengthExceedsMaximum,
                           "The server's answer is larger than this request can take.");
        }
        // The sink had all it wanted of an error body, so the write error is the expected end and
        // the answer stands.
        if (result == CURLE_WRITE_ERROR && bodyCut_) {
            result = CURLE_OK;
        }
        // Trouble with the local file is thrown as a system_error with its errno, apart from the
        // URLError used for the network.
        if (result == CURLE_WRITE_ERROR && writeErrno_ != 0) {
            throw std::system_error(writeErrno_, std::generic_category(),
                                    "Could not write the downloaded file");
        }
        if (result != CURLE_OK) {
            throwForCurlCode(result);
        }
    }

    // libcurl calls this with one header line at a time, line end included. Returning another
    // number than the line's length would make the transfer fail.
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            // A new status line: interim answers (100 Continue) are replaced.
            transfer.responseHeaders_.clear();
            transfer.location_.reset();
            const auto space = line.find(' ');
            // In "HTTP/1.1 404 Not Found" the first space is at index 8, and strtol reads 404 from
            // there and stops at the next space.
            transfer.status_ = space == std::string_view::npos
                                   ? 0
                                   : std::strtol(line.data() + space + 1, nullptr, 10);
            return line.size();
        }
        const auto colon = line.find(':');
        // The blank line that closes the headers has no colon and is passed over.
        if (colon != std::string_view::npos) {
            std::string name(trim(line.substr(0, colon)));
            std::string value(trim(line.substr(colon + 1)));
            if (equalsIgnoringCase(name, "Location")) {
                transfer.location_ = resolveLocation(transfer.request_.url, value);
            }
            transfer.responseHeaders_.emplace_back(std::move(name), std::move(value));
        }
        return line.size();
    }

    // Receives the body in chunks of any size. A return value below `bytes` makes libcurl end the
    // transfer with CURLE_WRITE_ERROR, and perform finds the reason in the flags set here.
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        const std::size_t bytes = size * count;
        if (transfer.request_.stop.stop_requested()) {
            transfer.aborted_ = true;
            return 0;
        }
        if (isRedirectStatus(transfer.status_) && transfer.location_) {
            return bytes;  // the body of a redirect is never the answer
        }
        std::optional<std::uint64_t> expected;
        // libcurl reports -1 when the length is unknown, as with chunked answers; `expected` then
        // stays empty.
        curl_off_t length = -1;
        if (curl_easy_getinfo(transfer.easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                CURLE_OK &&
            length >= 0) {
            expected = static_cast<std::uint64_t>(length);
        }
        switch (transfer.sink_.write(transfer.status_, std::string_view(data, bytes), expected)) {
            case Take::more:
                return bytes;
            case Take::enough:
                transfer.bodyCut_ = true;
                return 0;
            case Take::tooLarge:
                transfer.bodyTooLarge_ = true;
                return 0;
            case Take::failed:
                // Only FileSink has an errno to pass on; MemorySink never answers failed.
                if (auto* file = dynamic_cast<FileSink*>(&transfer.sink_)) {
                    transfer.writeErrno_ = file->writeErrno;
                }
                return 0;
        }
        return 0;
    }

    // A Location header may be relative to the address it answered.
    static std::optional<std::string> resolveLocation(const std::string& base,
                                                      const std::string& location) {
        // Setting a relative address on a handle that already holds one resolves it: "c" against a
        // base with the path /a/b gives /a/c.
        std::unique_ptr<CURLU, UrlCleanup> handle(curl_url());
        if (!handle || curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
            curl_url_set(handle.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) {
            return std::string();  // not followable: the redirect check refuses it
        }
        char* raw = nullptr;
        if (curl_url_get(handle.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK || raw == nullptr) {
            return std::string();
        }
        std::unique_ptr<char, CurlFree> owned(raw);
        return std::string(raw);
    }

    Request request_;
    BodySink& sink_;
    // Set only while perform runs; onBody needs it to ask for the length.
    CURL* easy_ = nullptr;
    long status_ = 0;
    // Unset when there was no Location header, empty when there was one that could not be
    // resolved. The empty string still counts as a redirect, so run refuses it and does not return
    // the answer.
    std::optional<std::string> location_;
    HttpHeaders responseHeaders_;
    bool aborted_ = false;
    // Reaches the caller of send as the last field of the response, to tell a shortened error body
    // from a whole one.
    bool bodyCut_ = false;
    bool bodyTooLarge_ = false;
    int writeErrno_ = 0;
};

}  // namespace

// Gives the first match when a header is repeated, and none when it is absent.
std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

HttpResponse HttpClient::send(std::string_view method, std::string_view url, std::string body,
                              const HttpOptions& options, std::stop_token stop) {
    // Declared before the transfer, which keeps a reference to it.
    MemorySink sink(options);
    Transfer transfer(
        Request{std::string(method), std::string(url), std::move(body), options, std::move(stop)},
        sink);
    // The sink's body is complete only after run returns, so it is moved out below this line.
    auto outcome = transfer.run();
    return HttpResponse{outcome.status, std::move(outcome.headers), std::move(sink.body),
                        std::move(outcome.url), outcome.bodyCut};
}

HttpResponse HttpClient::get(std::string_view url, const HttpOptions& options,
                             std::stop_token stop) {
    return send("GET", url, {}, options, std::move(stop));
}

HttpResponse HttpClient::post(std::string_view url, std::string body, const HttpOptions& options,
                              std::stop_token stop) {
    return send("POST", url, std::move(body), options, std::move(stop));
}

HttpDownloadResult HttpClient::download(std::string_view url,
                                        const std::filesystem::path& destination,
                                        const HttpProgress& progress, const HttpOptions& options,
                                        std::stop_token stop) {
    // An error status does not throw: the result then carries errorBody, and the destination has
    // not been written.
    FileSink sink(destination, progress, options.maxErrorBodySize);
    try {
        Transfer transfer(Request{"GET", std::string(url), {}, options, std::move(stop)}, sink);
        auto outcome = transfer.run();
        // Inside the try block, so that a file that fails to sync or close is removed like a
        // broken transfer.
        sink.finish(outcome.status);
        return HttpDownloadResult{outcome.status, std::move(outcome.headers), sink.bytesWritten,
                                  std::move(sink.errorBody), std::move(outcome.url)};
    } catch (...) {
        // Closes and removes a partial file before the caller sees the exception, whichever step
        // it came from.
        sink.restart();
        throw;
    }
}

}  // namespace dictova::net

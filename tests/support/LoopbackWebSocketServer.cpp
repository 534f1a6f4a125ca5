/*
 * Speaks the server side of WebSocket on a loopback port and records what clients send. An
 * accepting thread gives each connection a reader thread, which parses the upgrade request,
 * answers it, sends the greeting and then reads frames until the connection ends. The test's calls
 * read copies of the records, wait on one condition variable for changes, or write to the current
 * connection, the one upgraded last. One mutex guards the records and another the wire; where both
 * are held, the write mutex is taken first. Sockets are shut down to wake blocked threads, and
 * closed only after those threads are joined.
 */
#include "support/LoopbackWebSocketServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace dictova::testing {
namespace {

constexpr std::string_view base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and writes them as four letters of six bits each, with '=' for
// letters that have no input byte behind them. "M" is 0x4D, so n is 0x4D0000, the indexes are 19
// and 16, and the result is "TQ==".
std::string encodeBase64(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            n |= static_cast<std::uint8_t>(bytes[i + 2]);
        out += base64Alphabet[n >> 18 & 63];
        out += base64Alphabet[n >> 12 & 63];
        out += i + 1 < bytes.size() ? base64Alphabet[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? base64Alphabet[n & 63] : '=';
    }
    return out;
}

// SHA-1 of the handshake key, as the protocol's accept header wants it.
std::string sha1(std::string_view message) {
    // The starting state that SHA-1 prescribes.
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string data(message);
    // Taken from the message itself, because the padding below must not count towards the length.
    const std::uint64_t bits = static_cast<std::uint64_t>(message.size()) * 8;
    // Padding is one 0x80 byte, zeros up to 56 modulo 64, then the bit length in eight big-endian
    // bytes, so the total is a multiple of 64. A 24-character key with the 36-character suffix
    // makes 60 bytes: zeros run up to 120, and the length brings it to 128, two blocks.
    data += static_cast<char>(0x80);
    while (data.size() % 64 != 56)
        data += '\0';
    for (int i = 7; i >= 0; --i)
        data += static_cast<char>(bits >> (i * 8) & 0xff);
    auto rotl = [](std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); };
    for (std::size_t chunk = 0; chunk < data.size(); chunk += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            // The step through uint8_t matters where char is signed: a byte of 0x80 or more would
            // otherwise extend its sign over the higher bytes of the word.
            w[i] = static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[chunk + 4 * i]))
                       << 24 |
                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[chunk + 4 * i + 1]))
                       << 16 |
                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[chunk + 4 * i + 2]))
                       << 8 |
                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[chunk + 4 * i + 3]));
        }
        for (int i = 16; i < 80; ++i)
            w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        // Four stages of 20 rounds, each with its own mixing function and constant.
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = t;
        }
        // Each block adds to the state of the ones before it; unsigned overflow gives the sums
        // modulo 2^32 that SHA-1 requires.
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    // The digest is 20 raw bytes, high byte of each word first, not hex text: the accept header
    // encodes the raw bytes.
    std::string digest;
    for (const std::uint32_t word : h) {
        for (int i = 3; i >= 0; --i)
            digest += static_cast<char>(word >> (i * 8) & 0xff);
    }
    return digest;
}

// Turns "a%20b+c" into "a b c". A '%' with fewer than two characters after it is copied as it
// stands. The '+' rule applies to paths as well as to query text, since serve() uses this for
// both.
std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// send may take only part of the bytes, so this goes on with the rest until nothing is left.
// MSG_NOSIGNAL makes a client that has gone a false result instead of a SIGPIPE that would end the
// test process.
bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// TCP keeps no frame boundaries, so one recv can return less than a whole field. False means an
// error or that the client closed before count bytes came.
bool receiveExactly(int fd, char* into, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::recv(fd, into, count, 0);
        if (n <= 0)
            return false;
        into += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// Builds one unfragmented frame: 0x80 marks it as final, and the mask bit stays clear because
// servers send unmasked. Up to 125 bytes the length fits the second byte; a payload of 300 is
// written as 126, 0x01, 0x2C; from 65536 on, 127 and eight bytes follow, high byte first.
std::string serverFrame(int opcode, std::string_view payload) {
    std::string frame;
    frame += static_cast<char>(0x80 | opcode);
    if (payload.size() < 126) {
        frame += static_cast<char>(payload.size());
    } else if (payload.size() < 65536) {
        frame += static_cast<char>(126);
        frame += static_cast<char>(payload.size() >> 8);
        frame += static_cast<char>(payload.size() & 0xff);
    } else {
        frame += static_cast<char>(127);
        for (int i = 7; i >= 0; --i)
            frame += static_cast<char>(payload.size() >> (i * 8) & 0xff);
    }
    frame += payload;
    return frame;
}

}  // namespace

std::string WebSocketHandshake::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // The form of std::equal with both ends given also compares the lengths, so a name that is
        // only a prefix does not match.
        if (std::equal(key.begin(), key.end(), name.begin(), name.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return value;
        }
    }
    return "";
}

// Collects six bits per letter and writes a byte whenever eight are there. For "TQ==" the buffer
// is 19 << 6 | 16 = 1232 after two letters; shifted right by the 4 bits left over it gives 77,
// "M", and those 4 bits are dropped. Throws on a foreign character, a letter after '=', more than
// two '=' or a length that is not a multiple of four; empty text gives an empty result.
std::string decodeBase64(std::string_view text) {
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        const auto index = base64Alphabet.find(c);
        if (index == std::string_view::npos || padding > 0) {
            throw std::invalid_argument("not Base64");
        }
        // Old bits are not cleared: they move out at the top, and the 0xff below cuts out just the
        // new byte.
        buffer = buffer << 6 | static_cast<std::uint32_t>(index);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(buffer >> bits & 0xff);
        }
    }
    if (text.size() % 4 != 0 || padding > 2) {
        throw std::invalid_argument("not Base64");
    }
    return out;
}

struct LoopbackWebSocketServer::State {
    int listener = -1;
    int port = 0;
    // Atomic because the accept and frame loops read it without the mutex; it is set under the
    // mutex so that waits on changed cannot miss it.
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    // Shared by every kind of waiter, so changes are announced with notify_all and each waiter
    // checks its own condition.
    mutable std::condition_variable changed;
    std::vector<std::string> greeting;
    bool holding = false;
    std::vector<WebSocketHandshake> handshakes;
    std::vector<WebSocketFrame> frames;
    // Sockets stay here, still open as descriptors, until the destructor, even after their client
    // has left. That keeps a number from being reused while current or a reader still holds it.
    std::vector<int> connections;  // open sockets, newest last
    // -1 until the first handshake is answered; after that it holds the latest connection and is
    // not reset.
    int current = -1;
    std::mutex writeMutex;  // one frame at a time on the wire

    std::thread acceptor;
    std::vector<std::thread> readers;

    // Both reader threads (pong and close replies) and the test's thread write, so a whole frame
    // goes out under the lock.
    void write(int fd, int opcode, std::string_view payload) {
        std::lock_guard lock(writeMutex);
        sendAll(fd, serverFrame(opcode, payload));
    }

    void serve(int fd) {
        std::string request;
        char byte = 0;
        // Read byte by byte so that nothing after the blank line is taken: readFrames reads from
        // the socket and would miss bytes swallowed here.
        while (request.find("\r\n\r\n") == std::string::npos) {
            if (::recv(fd, &byte, 1, 0) != 1)
                return;
            request += byte;
        }
        WebSocketHandshake handshake;
        const auto lineEnd = request.find("\r\n");
        // From "GET /a%20b?x=1 HTTP/1.1" the text between the two spaces is the target; it gives
        // the path "/a b", the raw query "x=1" and the pair x, 1.
        const std::string line = request.substr(0, lineEnd);
        const auto first = line.find(' ');
        const auto second = line.find(' ', first + 1);
        const std::string target = line.substr(first + 1, second - first - 1);
        const auto question = target.find('?');
        handshake.path = percentDecode(target.substr(0, question));
        if (question != std::string::npos) {
            handshake.rawQuery = target.substr(question + 1);
            std::string_view rest = handshake.rawQuery;
            // Splits at '&' and '=' before decoding, so encoded separators stay part of the value:
            // "a=1%262&b" gives a with "1&2" and b with an empty value.
            while (!rest.empty()) {
                const auto amp = rest.find('&');
                const std::string_view item = rest.substr(0, amp);
                const auto eq = item.find('=');
                handshake.query.emplace_back(percentDecode(item.substr(0, eq)),
                                             eq == std::string_view::npos
                                                 ? std::string()
                                                 : percentDecode(item.substr(eq + 1)));
                rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
            }
        }
        // Header lines start after the request line and end at the empty line, where the next line
        // break is found right at the current position.
        std::size_t at = lineEnd + 2;
        while (true) {
            const auto end = request.find("\r\n", at);
            if (end == at || end == std::string::npos)
                break;
            const std::string header = request.substr(at, end - at);
            const auto colon = header.find(':');
            std::string value = header.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            handshake.headers.emplace_back(header.substr(0, colon), value);
            at = end + 2;
        }
        // The protocol defines the accept value as the Base64 of the SHA-1 of the client's key
        // followed by this fixed text; a client checks it before it takes the connection as open.
        const std::string accept = encodeBase64(
            sha1(handshake.header("Sec-WebSocket-Key") + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"));
        std::vector<std::string> greet;
        {
            std::unique_lock lock(mutex);
            // Recorded before the wait, so a test that holds handshakes can see that one has
            // arrived.
            handshakes.push_back(handshake);
            changed.notify_all();
            // The wait releases the mutex, so holdHandshakes and the destructor can get in;
            // stopping is part of the condition so that a held handshake cannot block the join.
            changed.wait(lock, [&] { return !holding || stopping; });
            if (stopping)
                return;
            // Copied after the hold, so a greeting set while the handshake was held still counts.
            greet = greeting;
        }
        // The connection is current before the client can hear the answer, so a test that
        // closes or writes as soon as its connect returns finds it; the write lock is held
        // from before that until the answer is out, so nothing overtakes the answer.
        {
            std::lock_guard writing(writeMutex);
            {
                std::lock_guard lock(mutex);
                current = fd;
                changed.notify_all();
            }
            if (!sendAll(fd,
                         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                         "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                             accept + "\r\n\r\n")) {
                return;
            }
        }
        // Sent after the write lock is released, because write() takes that lock itself and it is
        // not recursive. A message from the test's thread can therefore come before or between
        // these.
        for (const auto& message : greet)
            write(fd, 1, message);
        readFrames(fd);
    }

    // Reads frames until the client closes, the socket fails or the server stops. The message text
    // and its opcode live outside the loop, so fragments add up over several frames and a ping
    // between two of them leaves the message untouched.
    void readFrames(int fd) {
        std::string message;
        int messageOpcode = 0;
        while (!stopping) {
            unsigned char head[2];
            if (!receiveExactly(fd, reinterpret_cast<char*>(head), 2))
                return;
            const bool fin = head[0] & 0x80;
            const int opcode = head[0] & 0x0f;
            const bool masked = head[1] & 0x80;
            // Values up to 125 are the length itself; 126 announces two more length bytes and 127
            // eight, high byte first. The bytes 0x01 0x2C give 1 << 8 | 0x2C = 300.
            std::uint64_t length = head[1] & 0x7f;
            if (length >= 126) {
                unsigned char extended[8];
                const std::size_t size = length == 126 ? 2 : 8;
                if (!receiveExactly(fd, reinterpret_cast<char*>(extended), size))
                    return;
                length = 0;
                for (std::size_t i = 0; i < size; ++i)
                    length = length << 8 | extended[i];
            }
            // An unmasked frame keeps the zero mask, and XOR with zero leaves its payload as it
            // came, so one path serves both cases.
            unsigned char mask[4] = {0, 0, 0, 0};
            if (masked && !receiveExactly(fd, reinterpret_cast<char*>(mask), 4))
                return;
            std::string payload(length, '\0');
            if (length > 0 && !receiveExactly(fd, payload.data(), length))
                return;
            for (std::size_t i = 0; i < payload.size(); ++i)
                payload[i] ^= static_cast<char>(mask[i % 4]);

            if (opcode == 0x9) {
                record({WebSocketFrame::Kind::ping, payload});
                // A pong must carry the payload of the ping it answers.
                write(fd, 0xA, payload);
            } else if (opcode == 0xA) {
                record({WebSocketFrame::Kind::pong, payload});
            } else if (opcode == 0x8) {
                WebSocketFrame frame{WebSocketFrame::Kind::close, ""};
                // A close frame may be empty; otherwise it starts with a two-byte code, so 0x03
                // 0xE8 is 1000, and the rest is the reason text.
                if (payload.size() >= 2) {
                    frame.closeCode = static_cast<unsigned char>(payload[0]) << 8 |
                                      static_cast<unsigned char>(payload[1]);
                    frame.payload = payload.substr(2);
                }
                record(frame);
                // Answers with the client's code but without the reason; an empty close is
                // answered with an empty one.
                write(fd, 0x8, payload.substr(0, 2));
                ::shutdown(fd, SHUT_RDWR);
                return;
            } else {
                // Opcode 0 continues the message begun earlier and keeps its type. "Hel" with
                // opcode 1 and no final bit, then "lo" with opcode 0 and the final bit, are
                // recorded as one text frame "Hello".
                if (opcode != 0) {
                    messageOpcode = opcode;
                    message.clear();
                }
                message += payload;
                if (fin) {
                    record({messageOpcode == 2 ? WebSocketFrame::Kind::binary
                                               : WebSocketFrame::Kind::text,
                            message});
                }
            }
        }
    }

    // Takes the mutex itself, so callers must not hold it.
    void record(WebSocketFrame frame) {
        std::lock_guard lock(mutex);
        frames.push_back(std::move(frame));
        changed.notify_all();
    }
};

LoopbackWebSocketServer::LoopbackWebSocketServer() : state_(std::make_shared<State>()) {
    State& state = *state_;
    state.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads back which one it was.
    address.sin_port = 0;
    if (state.listener < 0 ||
        ::bind(state.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(state.listener, 16) != 0) {
        throw std::runtime_error("LoopbackWebSocketServer: cannot listen on 127.0.0.1");
    }
    socklen_t size = sizeof address;
    ::getsockname(state.listener, reinterpret_cast<sockaddr*>(&address), &size);
    state.port = ntohs(address.sin_port);
    // Starts last, once the socket listens and the port is known. The state is captured by
    // reference, which holds because the destructor joins this thread.
    state.acceptor = std::thread([&state] {
        while (!state.stopping) {
            const int fd = ::accept4(state.listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                // A failed accept ends the loop only when the server is stopping; other failures
                // are tried again.
                if (state.stopping)
                    return;
                continue;
            }
            // Storing the socket and starting its reader happen in one step as seen by the
            // destructor: either it finds the socket and shuts it down, or this thread sees
            // stopping and closes the socket itself.
            std::lock_guard lock(state.mutex);
            if (state.stopping) {
                ::close(fd);
                return;
            }
            state.connections.push_back(fd);
            state.readers.emplace_back([&state, fd] { state.serve(fd); });
        }
    });
}

LoopbackWebSocketServer::~LoopbackWebSocketServer() {
    State& state = *state_;
    {
        std::lock_guard lock(state.mutex);
        state.stopping = true;
        // Shutdown makes a blocked recv return, so the readers can end; the descriptors stay valid
        // until they have.
        for (const int fd : state.connections)
            ::shutdown(fd, SHUT_RDWR);
        state.changed.notify_all();
    }
    ::shutdown(state.listener, SHUT_RDWR);
    // The acceptor goes first because it is the one that adds readers; after this join both lists
    // are fixed and can be walked without the mutex.
    state.acceptor.join();
    for (auto& reader : state.readers)
        reader.join();
    for (const int fd : state.connections)
        ::close(fd);
    ::close(state.listener);
}

std::string LoopbackWebSocketServer::baseURL() const {
    return "ws://127.0.0.1:" + std::to_string(state_->port);
}

std::string LoopbackWebSocketServer::httpBaseURL() const {
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

// Applies to handshakes answered from now on; connections already greeted get nothing more.
void LoopbackWebSocketServer::greet(std::vector<std::string> messages) {
    std::lock_guard lock(state_->mutex);
    state_->greeting = std::move(messages);
}

// Letting go wakes every held handshake at once, not just the oldest.
void LoopbackWebSocketServer::holdHandshakes(bool hold) {
    std::lock_guard lock(state_->mutex);
    state_->holding = hold;
    state_->changed.notify_all();
}

bool LoopbackWebSocketServer::waitForConnection(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // True from the first answered handshake on, even if that client has left since. It can return
    // just before the answer is sent, but a write that follows then waits for the write lock.
    return state_->changed.wait_for(lock, timeout, [&] { return state_->current >= 0; });
}

std::vector<WebSocketHandshake> LoopbackWebSocketServer::handshakes() const {
    std::lock_guard lock(state_->mutex);
    return state_->handshakes;
}

std::vector<WebSocketFrame> LoopbackWebSocketServer::frames() const {
    std::lock_guard lock(state_->mutex);
    return state_->frames;
}

std::vector<std::string> LoopbackWebSocketServer::textFrames() const {
    std::vector<std::string> texts;
    // frames() locks and returns a copy, so the mutex must not be held here.
    for (const auto& frame : frames()) {
        if (frame.kind == WebSocketFrame::Kind::text)
            texts.push_back(frame.payload);
    }
    return texts;
}

std::size_t LoopbackWebSocketServer::count(WebSocketFrame::Kind kind) const {
    const auto all = frames();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](const auto& f) { return f.kind == kind; }));
}

bool LoopbackWebSocketServer::waitForFrames(std::size_t count,
                                            std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // Counts frames of every kind since the server started, not since this call; ping, pong and
    // close count too. False when the timeout passes first.
    return state_->changed.wait_for(lock, timeout, [&] { return state_->frames.size() >= count; });
}

bool LoopbackWebSocketServer::waitForFrames(WebSocketFrame::Kind kind, std::size_t count,
                                            std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // Counts again from the start on each wake-up, with the mutex held by the wait.
    return state_->changed.wait_for(lock, timeout, [&] {
        return static_cast<std::size_t>(
                   std::count_if(state_->frames.begin(), state_->frames.end(),
                                 [&](const auto& f) { return f.kind == kind; })) >= count;
    });
}

void LoopbackWebSocketServer::sendText(std::string_view text) {
    int fd = -1;
    {
        // The mutex covers only the reading of current and is released before write() takes the
        // write lock; holding both in this order could deadlock with serve(), which takes them the
        // other way round.
        std::lock_guard lock(state_->mutex);
        fd = state_->current;
    }
    // Without a connection the text is dropped, not kept for a later one.
    if (fd >= 0)
        state_->write(fd, 1, text);
}

void LoopbackWebSocketServer::sendBinary(std::string_view bytes) {
    int fd = -1;
    {
        std::lock_guard lock(state_->mutex);
        fd = state_->current;
    }
    if (fd >= 0)
        state_->write(fd, 2, bytes);
}

// Sends a close frame with the code in two bytes, high byte first (1000 is 0x03 0xE8), then shuts
// the socket down without waiting for the client's reply. The reader's recv then ends and its
// thread finishes; the descriptor is left for the destructor to close.
void LoopbackWebSocketServer::closeConnection(int code) {
    int fd = -1;
    {
        std::lock_guard lock(state_->mutex);
        fd = state_->current;
    }
    if (fd < 0)
        return;
    std::string payload;
    payload += static_cast<char>(code >> 8 & 0xff);
    payload += static_cast<char>(code & 0xff);
    state_->write(fd, 0x8, payload);
    ::shutdown(fd, SHUT_RDWR);
}

}  // namespace dictova::testing

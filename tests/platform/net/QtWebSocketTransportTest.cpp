/*
 * Runs the Qt WebSocket transport against a loopback server inside the test process and compares
 * what both ends saw. Each test opens a connection through the fixture's transport, drives it with
 * sends and receives, and then looks at the frames and handshakes the server recorded. A
 * connection that cannot be made still comes back as an object; the failure surfaces as a
 * WebSocketError from the next send or receive. Several tests send a first message because that
 * call waits for the handshake, so that the server acts on an established connection afterwards.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include "platform/net/QtWebSocketTransport.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/QtCoreApplication.h"

namespace dictova {
namespace {

using testing::LoopbackWebSocketServer;
using testing::WebSocketFrame;
using namespace std::chrono_literals;

// Whether the thread `tid` of this process sleeps (the kernel's state "S"), as one does that
// waits for a message.
bool isAsleep(pid_t tid) {
    // The line has the form "pid (name) state ...", and the name may itself contain spaces and
    // parentheses, so the last ')' is the one that counts. For "12 (a) b) S 1" the state is two
    // characters after the second ')'. A thread that is gone gives an empty string and therefore
    // false.
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto nameEnd = stat.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < stat.size() && stat[nameEnd + 2] == 'S';
}

class QtWebSocketTransportTest : public ::testing::Test {
  protected:
    // Runs before the first fixture is constructed, so the application object exists by the time
    // the transport member is.
    static void SetUpTestSuite() { testing::ensureQtCoreApplication(); }

    // The failure text of the connection's next receive, or "" when it did not fail.
    static std::string receiveFailure(WebSocketConnection& socket) {
        try {
            socket.receive({});
        } catch (const WebSocketError& error) {
            return error.what();
        }
        return "";
    }

    // Members go in reverse order, so the transport is destroyed while the server still exists.
    LoopbackWebSocketServer server;
    QtWebSocketTransport transport;
};

TEST_F(QtWebSocketTransportTest, RefusesAddressesThatWouldLeakOrAreNoWebSocket) {
    for (const std::string url : {"ws://example.com/v1/stream", "ws://10.0.0.1:80/",
                                  "http://127.0.0.1:1/", "wss//missing-colon", ""}) {
        // The refusal must not come as a null pointer or an exception here: the socket is
        // dereferenced at once, and both receive and send have to report it.
        auto socket = transport.open({url, {{"xi-api-key", "secret"}}});
        EXPECT_EQ(receiveFailure(*socket), "Invalid URL") << url;
        EXPECT_THROW(socket->sendText("{}"), WebSocketError) << url;
    }
    EXPECT_TRUE(server.handshakes().empty());
}

TEST_F(QtWebSocketTransportTest, CarriesHeadersAndMessagesBothWays) {
    auto socket =
        transport.open({server.baseURL() + "/v1/stream?a=1&b=two", {{"X-Api-Key", "k1"}}});
    // The "ö" takes two bytes in UTF-8, so a wrong text conversion on the way would show in the
    // comparison below.
    socket->sendText(R"({"hello":"wörld"})");
    ASSERT_TRUE(server.waitForFrames(1));
    EXPECT_EQ(server.textFrames(), std::vector<std::string>{R"({"hello":"wörld"})"});
    const auto handshake = server.handshakes().at(0);
    EXPECT_EQ(handshake.path, "/v1/stream");
    EXPECT_EQ(handshake.rawQuery, "a=1&b=two");
    EXPECT_EQ(handshake.header("x-api-key"), "k1");

    server.sendText("first");
    // The explicit length keeps the leading zero byte; without it the string would end there and
    // be empty.
    server.sendBinary(std::string("\x00\x01", 2));
    const auto first = socket->receive({});
    const auto second = socket->receive({});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->kind, WebSocketMessage::Kind::text);
    EXPECT_EQ(first->data, "first");
    EXPECT_EQ(second->kind, WebSocketMessage::Kind::binary);
    EXPECT_EQ(second->data, std::string("\x00\x01", 2));

    socket->ping();
    ASSERT_TRUE(server.waitForFrames(WebSocketFrame::Kind::ping, 1));
}

TEST_F(QtWebSocketTransportTest, AServerCloseFailsTheNextReceive) {
    auto socket = transport.open({server.baseURL() + "/", {}});
    ASSERT_TRUE(server.waitForConnection());
    socket->sendText("x");  // waits for the handshake
    server.closeConnection(1011);
    // The receive blocks until the server's close has arrived, so the send after it is certain to
    // meet a closed connection.
    EXPECT_EQ(receiveFailure(*socket), "The server closed the connection (code 1011)");
    EXPECT_THROW(socket->sendText("late"), WebSocketError);
}

TEST_F(QtWebSocketTransportTest, AMessageBeyondItsBoundClosesTheConnection) {
    auto socket = transport.open({server.baseURL() + "/", {}});
    socket->sendText("x");  // waits for the handshake
    // 300 * 1024 is 307,200 bytes, above the bound of 256 KB (262,144 bytes).
    server.sendText(std::string(300 * 1024, 'w'));
    EXPECT_EQ(receiveFailure(*socket), "The server sent a message larger than 256 KB");
}

TEST_F(QtWebSocketTransportTest, ClosingSendsTheCodeAndEndsAWaitingReceive) {
    auto socket = transport.open({server.baseURL() + "/", {}});
    socket->sendText("x");
    // Zero means that the receiving thread has not stored its id yet.
    std::atomic<pid_t> receiver = 0;
    auto receiving = std::async(std::launch::async, [&] {
        receiver = ::gettid();
        return receiveFailure(*socket);
    });
    // The receive waits already: close() has to wake it, not only fail a later one.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The id alone is not enough, since the thread stores it before it enters receive. The loop
    // also ends at the deadline, which is why the condition is checked again after it.
    while (!(receiver != 0 && isAsleep(receiver)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(receiver != 0 && isAsleep(receiver)) << "the receive never began to wait";
    socket->close(WebSocketConnection::normalClosure);
    ASSERT_EQ(receiving.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(receiving.get(), "The connection is closed");
    ASSERT_TRUE(server.waitForFrames(WebSocketFrame::Kind::close, 1));
    // The close frame has to be the last one the server recorded, after the text frame.
    EXPECT_EQ(server.frames().back().closeCode, 1000);
}

TEST_F(QtWebSocketTransportTest, ConnectionFailuresEndWaitingSendsAndReceives) {
    // Nothing listens on the port of a server that is gone.
    std::string deadURL;
    {
        // Takes a real port and gives it up at the end of the scope. The address stays well formed
        // and loopback, so the failure comes from connecting and not from the URL check.
        LoopbackWebSocketServer gone;
        deadURL = gone.baseURL() + "/";
    }
    auto refused = transport.open({deadURL, {}});
    EXPECT_FALSE(receiveFailure(*refused).empty());
    EXPECT_THROW(refused->sendText("x"), WebSocketError);

    // A handshake the server never answers times out.
    server.holdHandshakes(true);
    // The third field limits this connection's handshake to 300 ms; the send, which waits for the
    // handshake, is the call that reports the timeout.
    auto silent = transport.open({server.baseURL() + "/", {}, 300ms});
    try {
        silent->sendText("x");
        ADD_FAILURE() << "a send without a handshake succeeded";
    } catch (const WebSocketError& error) {
        EXPECT_STREQ(error.what(), "The request timed out.");
    }
    server.holdHandshakes(false);
}

}  // namespace
}  // namespace dictova

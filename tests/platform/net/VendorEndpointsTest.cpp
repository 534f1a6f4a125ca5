/*
 * Checks which vendor addresses are accepted and how the environment can replace them. Encrypted
 * schemes may go to any host, plain http and ws only to a loopback host, and an override that
 * breaks this rule falls back to the built-in default. Overrides are set for one scope at a time,
 * so the base URL has to follow the environment from call to call; a value kept from an earlier
 * case would fail the next one.
 */
#include "platform/net/VendorEndpoints.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>

#include "support/ScopedEnvironment.h"

namespace dictova {
namespace {

using VendorEndpoints::Vendor;

using testing::ScopedEnvironment;

TEST(VendorEndpoints, OnlyHttpsOrLoopbackPlainTextIsAllowed) {
    struct Case {
        const char* url;
        bool allowed;
        bool loopback;
    };
    const Case cases[] = {
        {"https://api.openai.com", true, false},
        {"wss://api.elevenlabs.io/v1/speech", true, false},
        {"HTTPS://huggingface.co", true, false},
        {"http://api.openai.com", false, false},
        {"ws://api.mistral.ai", false, false},
        {"http://127.0.0.1:8080", true, true},
        {"http://127.8.9.10", true, true},
        {"ws://localhost:9000/path", true, true},
        {"http://[::1]:81", true, true},
        {"http://localhost.", true, true},
        {"http://128.0.0.1", false, false},
        {"http://localhost.example.com", false, false},
        {"http://127.0.0.1.nip.io", false, false},
        {"ftp://127.0.0.1/file", false, true},
        {"file:///etc/passwd", false, false},
        {"api.openai.com/v1", false, false},
        {"", false, false},
        {"https://", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(VendorEndpoints::isAllowedURL(c.url), c.allowed);
        EXPECT_EQ(VendorEndpoints::isLoopbackURL(c.url), c.loopback);
    }
}

TEST(VendorEndpoints, EveryVendorHasAnHttpsDefaultAndItsOwnVariable) {
    std::set<std::string_view> variables;
    for (const auto& row : VendorEndpoints::table) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_TRUE(row.defaultBaseURL.starts_with("https://"));
        EXPECT_FALSE(row.defaultBaseURL.ends_with("/"));
        // The insert reports false for a duplicate, so two vendors sharing one variable fail here.
        EXPECT_TRUE(variables.insert(row.environmentVariable).second);
        // Looking the row up by its own vendor catches a lookup that lands on another row.
        EXPECT_EQ(VendorEndpoints::entry(row.vendor).environmentVariable, row.environmentVariable);
    }
}

TEST(VendorEndpoints, EnvironmentReplacesTheDefaultOnlyWithAnAllowedAddress) {
    struct Case {
        const char* value;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, "https://huggingface.co"},
        {"", "https://huggingface.co"},
        {"http://127.0.0.1:4242/", "http://127.0.0.1:4242"},
        {"https://mirror.example.org//", "https://mirror.example.org"},
        // Plain text to another machine would expose keys and downloads: ignored.
        {"http://mirror.example.org", "https://huggingface.co"},
        {"not a url", "https://huggingface.co"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        ScopedEnvironment env("DICTOVA_MODEL_HUB_BASE_URL", c.value);
        EXPECT_EQ(VendorEndpoints::baseURL(Vendor::modelHub), c.expected);
    }
}

TEST(VendorEndpoints, WebSocketBaseFollowsTheHttpBase) {
    {
        // Unsets the variable for this block, so a value from the surrounding environment cannot
        // change the default. The scheme is mapped from https to wss, and below from http to ws,
        // with host and port kept.
        ScopedEnvironment env("DICTOVA_ELEVENLABS_BASE_URL", nullptr);
        EXPECT_EQ(VendorEndpoints::webSocketBaseURL(Vendor::elevenLabs), "wss://api.elevenlabs.io");
    }
    ScopedEnvironment env("DICTOVA_ELEVENLABS_BASE_URL", "http://127.0.0.1:5000");
    EXPECT_EQ(VendorEndpoints::webSocketBaseURL(Vendor::elevenLabs), "ws://127.0.0.1:5000");
}

}  // namespace
}  // namespace dictova

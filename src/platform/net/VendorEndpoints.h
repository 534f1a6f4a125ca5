// The outside hosts the program talks to, in one table. Each entry has a public
// default and an environment variable that replaces it, so tests (and people
// running a mirror) can point the program elsewhere without rebuilding:
//
//     auto base = VendorEndpoints::baseURL(VendorEndpoints::Vendor::openAI);
//     // "https://api.openai.com", or $DICTOVA_OPENAI_BASE_URL
//
// A replacement must be https (or wss) unless it names a loopback host; a value
// that breaks this rule is ignored with a log line, so a stray variable can never
// send an API key over plain text to another machine.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace dictova::VendorEndpoints {

enum class Vendor {
    openAI,
    groq,
    gemini,
    anthropic,
    mistral,
    elevenLabs,
    modelHub,
    updateFeed,
};

struct Entry {
    Vendor vendor;
    std::string_view name;            // for log lines
    std::string_view defaultBaseURL;  // scheme and host, no trailing "/"
    std::string_view environmentVariable;
};

inline constexpr std::array<Entry, 8> table = {{
    {Vendor::openAI, "OpenAI", "https://api.openai.com", "DICTOVA_OPENAI_BASE_URL"},
    {Vendor::groq, "Groq", "https://api.groq.com", "DICTOVA_GROQ_BASE_URL"},
    {Vendor::gemini, "Gemini", "https://generativelanguage.googleapis.com",
     "DICTOVA_GEMINI_BASE_URL"},
    {Vendor::anthropic, "Anthropic", "https://api.anthropic.com", "DICTOVA_ANTHROPIC_BASE_URL"},
    {Vendor::mistral, "Mistral", "https://api.mistral.ai", "DICTOVA_MISTRAL_BASE_URL"},
    {Vendor::elevenLabs, "ElevenLabs", "https://api.elevenlabs.io", "DICTOVA_ELEVENLABS_BASE_URL"},
    {Vendor::modelHub, "model hub", "https://huggingface.co", "DICTOVA_MODEL_HUB_BASE_URL"},
    {Vendor::updateFeed, "update feed", "https://dictova.app/releases",
     "DICTOVA_UPDATE_FEED_BASE_URL"},
}};

const Entry& entry(Vendor vendor);

// The base address in force: the environment variable's value when it is set and
// acceptable (trailing "/" removed), else the default. Read on every call, so a
// test may set the variable at any time before the request.
std::string baseURL(Vendor vendor);

// The same base with its scheme turned into the WebSocket one: https -> wss,
// http -> ws (only ever a loopback address, see above).
std::string webSocketBaseURL(Vendor vendor);

// True for https and wss to any host, and for http and ws to a loopback host
// (localhost, 127.0.0.0/8, ::1). Anything else (other schemes, no host, text
// that is no URL) is false.
bool isAllowedURL(std::string_view url);

// True when the host of a URL is a loopback address.
bool isLoopbackURL(std::string_view url);

}  // namespace dictova::VendorEndpoints

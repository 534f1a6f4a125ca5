#pragma once

#include <stdexcept>
#include <string>

// The engine libraries are built with hidden visibility; only what carries
// this mark is exported. Exception types need it too, or a catch in the
// program would not match a throw inside an engine library.
#define DICTOVA_ENGINE_API __attribute__((visibility("default")))

namespace dictova {

// Failure of an on-device engine. what() is a message a person can act on.
class DICTOVA_ENGINE_API EngineError : public std::runtime_error {
  public:
    enum class Kind {
        modelNotFound,       // no file at the path
        modelInvalid,        // the file is not a model of this engine (wrong format, truncated)
        modelLoadFailed,     // the engine refused the model
        contextInitFailed,   // no inference context could be made
        notLoaded,           // a call that needs a model came before a load
        invalidInput,        // samples or text the engine cannot take
        templateFailed,      // the chat template could not be applied
        tokenizationFailed,  // the text gave no tokens
        inferenceFailed,     // the engine failed while running
        emptyResponse,       // nothing came out
        cancelled,           // the caller asked to stop
    };

    EngineError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

  private:
    Kind kind_;
};

}  // namespace dictova

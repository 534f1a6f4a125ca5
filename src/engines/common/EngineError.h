#pragma once

#include <filesystem>
#include <memory>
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

    // `file`: the model file the failure is about, where one is (an engine that loads two
    // files says which of them is no model).
    EngineError(Kind kind, const std::string& message, const std::filesystem::path& file = {})
        : std::runtime_error(message),
          kind_(kind),
          file_(file.empty() ? nullptr : std::make_shared<const std::filesystem::path>(file)) {}
    Kind kind() const noexcept { return kind_; }
    // Empty when the failure names no file.
    std::filesystem::path file() const { return file_ ? *file_ : std::filesystem::path(); }

  private:
    Kind kind_;
    // Shared, so that copying the error (as exception_ptr does) never allocates.
    std::shared_ptr<const std::filesystem::path> file_;
};

}  // namespace dictova

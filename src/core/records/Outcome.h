// How an operation that runs in an effect ended, as a plain value an action can carry and a
// test can compare: the value on success, or the error reduced to its domain, code and text.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <variant>

namespace dictova {

// An error as data. `domain` names the family the code belongs to ("URLError", "POSIX",
// a DomainError's own domain, "Error" for anything else); `description` is the text a person
// reads.
struct ErrorInfo {
    std::string domain;
    int code = 0;
    std::string description;

    static constexpr const char* urlDomain = "URLError";
    static constexpr const char* posixDomain = "POSIX";
    static constexpr const char* genericDomain = "Error";

    // Keeps what an exception says about itself: a URLError's code, a system error's errno,
    // a DomainError's domain and code.
    static ErrorInfo from(const std::exception& error);
    // The error that is being handled right now (inside a catch block).
    static ErrorInfo fromCurrentException();

    friend bool operator==(const ErrorInfo&, const ErrorInfo&) = default;
};

// The empty success value of an operation that returns nothing.
struct Done {
    friend bool operator==(const Done&, const Done&) = default;
};

template <class T>
class Outcome {
  public:
    static Outcome success(T value) { return Outcome(std::move(value)); }
    static Outcome failure(ErrorInfo error) { return Outcome(std::move(error)); }

    bool isSuccess() const { return std::holds_alternative<T>(value_); }
    const T& value() const { return std::get<T>(value_); }
    const ErrorInfo& error() const { return std::get<ErrorInfo>(value_); }

    friend bool operator==(const Outcome&, const Outcome&) = default;

  private:
    explicit Outcome(T value) : value_(std::move(value)) {}
    explicit Outcome(ErrorInfo error) : value_(std::move(error)) {}

    std::variant<T, ErrorInfo> value_;
};

}  // namespace dictova

// Error values and Result<T>: the one error model of the program. Nothing is thrown
// across a module boundary; operations that can fail return Result<T>.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace quelbo {

// What kind of failure an error is, testable without parsing its text.
enum class ErrorKind {
  generic,
  banned,           // the review service refused this device (HTTP 403)
  notFound,         // the thing asked for does not exist (a credential, a file)
  unavailable,      // a facility could not be reached or read (credential store, display)
  timeout,          // an operation ran out of time
  invalidInput,     // a request or argument that breaks a rule (HTTP 400)
  unauthenticated,  // a signed request whose identity or signature fails the check (HTTP 401)
  tooLarge,         // an answer or input longer than its limit
};

class Error {
 public:
  explicit Error(std::string message, ErrorKind kind = ErrorKind::generic)
      : m_message(std::move(message)), m_kind(kind) {}

  // The wrapping form: text "prefix: " + cause text; the cause stays reachable by is().
  static Error Wrap(std::string_view prefix, Error cause, ErrorKind kind = ErrorKind::generic) {
    Error error(std::string(prefix) + ": " + cause.m_message, kind);
    error.m_cause = std::make_shared<const Error>(std::move(cause));
    return error;
  }

  const std::string& message() const { return m_message; }
  // The kind of this error itself; a wrapped ban is not a ban.
  ErrorKind kind() const { return m_kind; }
  // True when this error or any error it wraps has the kind.
  bool is(ErrorKind kind) const { return m_kind == kind || (m_cause && m_cause->is(kind)); }
  // The wrapped error, or nullptr.
  const Error* cause() const { return m_cause.get(); }

 private:
  std::string m_message;
  ErrorKind m_kind;
  std::shared_ptr<const Error> m_cause;
};

// A value or the error that took its place. [[nodiscard]], so that a dropped error is a
// compiler warning: discard one on purpose with static_cast<void> and say why.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
};
using Status = Result<void>;

inline std::unexpected<Error> Fail(std::string message, ErrorKind kind = ErrorKind::generic) {
  return std::unexpected(Error(std::move(message), kind));
}

inline std::unexpected<Error> Fail(Error error) { return std::unexpected(std::move(error)); }

// "prefix: " + cause, keeping the cause (the "%w" of the program's messages).
inline std::unexpected<Error> FailWrap(std::string_view prefix, Error cause, ErrorKind kind = ErrorKind::generic) {
  return std::unexpected(Error::Wrap(prefix, std::move(cause), kind));
}

}  // namespace quelbo

// Early-return helpers that keep call sites flat:
//   TRY(SaveConfig(path, config));
//   TRY_ASSIGN(auto bytes, ReadFile(path));
#define QUELBO_CONCAT_INNER(a, b) a##b
#define QUELBO_CONCAT(a, b) QUELBO_CONCAT_INNER(a, b)

#define TRY(expr)                                                                                                      \
  do {                                                                                                                 \
    auto&& quelbo_try_result = (expr);                                                                                 \
    if (!quelbo_try_result) return ::std::unexpected(std::move(quelbo_try_result).error());                            \
  } while (false)

#define TRY_ASSIGN_IMPL(tmp, var, expr)                                                                                \
  auto tmp = (expr);                                                                                                   \
  if (!tmp) return ::std::unexpected(std::move(tmp).error());                                                          \
  var = std::move(*tmp)

#define TRY_ASSIGN(var, expr) TRY_ASSIGN_IMPL(QUELBO_CONCAT(quelbo_try_, __LINE__), var, expr)

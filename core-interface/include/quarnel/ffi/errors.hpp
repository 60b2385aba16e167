#pragma once
// The one error the interface's bodies return: how the core's module errors, plain I/O
// errors and exceptions escaping a body become a QuarnelStudioError, and its text form.

#include <exception>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ffi_records.hpp"
#include "quarnel/util/io_error.hpp"

namespace quarnel::ffi {

using Error = QuarnelStudioError;
template <class T>
using Result = std::expected<T, Error>;

inline Error make_error(Error::Case kind, std::string message) {
  return Error{kind, std::move(message)};
}
inline Error internal(std::string message) {
  return make_error(Error::Case::Internal, std::move(message));
}

// The variant of the same name as a core failure class.
Error::Case variant_of(util::failure::Failure f);

// Any module error with a `classify` overload and a message: the variant of its class.
template <class E>
Error by_class(const E& error, std::string message) {
  return make_error(variant_of(classify(error)), std::move(message));
}

// Permission denied is NoAccess, every other kind Io; the system's own words.
Error io_error(const util::IoError& e);

// "internal error: " and the message for Internal; the message alone for every other case.
std::string text_form(const Error& e);

// The words of an exception caught in a body: what() of a standard exception, else the
// generic text. Called only inside a catch handler.
std::string panic_text(const std::exception_ptr& p) noexcept;

inline constexpr std::string_view kUnknownPanic = "unknown panic";

namespace detail {
template <class T>
struct is_expected : std::false_type {};
template <class T, class E>
struct is_expected<std::expected<T, E>> : std::true_type {};
}  // namespace detail

// Runs a body declared with QuarnelStudioError; whatever it throws comes back as Internal.
template <class F>
auto guarded(F&& body) -> decltype(body()) {
  using R = decltype(body());
  static_assert(detail::is_expected<R>::value && std::is_same_v<typename R::error_type, Error>);
  try {
    return body();
  } catch (...) {
    return std::unexpected(internal(panic_text(std::current_exception())));
  }
}

}  // namespace quarnel::ffi

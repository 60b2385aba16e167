#pragma once
// Diagnostics: every failure and warning of the engine, the lighter hinted message, the
// conversions that attach a place, a hint or a trace point to a failed result, warning
// sinks, the errors of reading files and packages, and the engine's own defects.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "morvane/syntax/package.hpp"
#include "morvane/syntax/path.hpp"
#include "morvane/syntax/span.hpp"
#include "morvane/utils/cow_vec.hpp"
#include "morvane/utils/hash.hpp"
#include "morvane/utils/shared_string.hpp"

namespace morvane::memo {
template <class T>
class Tracked;
}

namespace morvane::library {

using syntax::DiagSpan;
using syntax::Span;
using utils::SharedString;

enum class Severity : std::uint8_t { Error = 0, Warning = 1 };

// Where a diagnostic surfaced from, innermost first.
struct Tracepoint {
  enum class Kind : std::uint8_t { Call = 0, Show = 1, Import = 2, Include = 3 };
  Kind kind = Kind::Call;
  std::optional<SharedString> text;  // always present except for an unnamed call

  static Tracepoint call(std::optional<SharedString> name) { return {Kind::Call, std::move(name)}; }
  static Tracepoint show(SharedString name) { return {Kind::Show, std::move(name)}; }
  static Tracepoint import(SharedString name) { return {Kind::Import, std::move(name)}; }
  static Tracepoint include(SharedString path) { return {Kind::Include, std::move(path)}; }
  friend bool operator==(const Tracepoint&, const Tracepoint&) = default;
};

struct TraceEntry {
  Tracepoint point;
  Span span;
  friend bool operator==(const TraceEntry&, const TraceEntry&) = default;
};

struct Hint {
  SharedString text;
  DiagSpan span;
  friend bool operator==(const Hint&, const Hint&) = default;
};

struct SourceDiagnostic {
  Severity severity = Severity::Error;
  DiagSpan span;
  utils::CowVec<TraceEntry> trace;
  utils::CowVec<Hint> hints;
  SharedString message;

  static SourceDiagnostic error(DiagSpan span, SharedString message);
  static SourceDiagnostic error(Span span, SharedString message) {
    return error(DiagSpan::from(span), std::move(message));
  }
  static SourceDiagnostic warning(DiagSpan span, SharedString message);
  static SourceDiagnostic warning(Span span, SharedString message) {
    return warning(DiagSpan::from(span), std::move(message));
  }

  SourceDiagnostic with_hint(SharedString hint) &&;
  SourceDiagnostic with_hints(const std::vector<SharedString>& hints) &&;
  void hint(SharedString hint);
  void spanned_hint(SharedString hint, Span span);

  void hash(utils::StableHasher& h) const;
  friend bool operator==(const SourceDiagnostic&, const SourceDiagnostic&) = default;
};

using Diagnostics = utils::CowVec<SourceDiagnostic>;

// At most `limit` errors and `limit` warnings per file, in their order; each file and
// severity with more ends in one diagnostic that counts the rest, at the first one left
// out. Pathological text can carry a diagnostic per byte, more than anyone reads.
inline constexpr std::size_t kDiagnosticsPerFile = 1000;
Diagnostics cap_per_file(Diagnostics diags, std::size_t limit = kDiagnosticsPerFile);
// The closing count: "N more errors in this file not shown" (or warnings).
SourceDiagnostic not_shown(Severity severity, Span at, std::size_t count);

// A deprecated definition's notice (the scope side of this is elsewhere).
struct Deprecation {
  SharedString message;
  std::optional<SharedString> until;  // the version in which the definition goes away
};

// A message with hints and no place; never empty.
class HintedString {
 public:
  HintedString(SharedString message) : parts_({std::move(message)}) {}             // NOLINT
  HintedString(std::string_view message) : HintedString(SharedString(message)) {}  // NOLINT
  HintedString(const char* message) : HintedString(SharedString(message)) {}       // NOLINT
  HintedString(const Deprecation& deprecation);                                    // NOLINT

  HintedString with_hint(SharedString hint) && {
    parts_.push_back(std::move(hint));
    return std::move(*this);
  }
  void push_hint(SharedString hint) { parts_.push_back(std::move(hint)); }
  const SharedString& message() const { return parts_[0]; }
  const utils::CowVec<SharedString>& parts() const { return parts_; }
  std::string debug() const;
  friend bool operator==(const HintedString&, const HintedString&) = default;

 private:
  utils::CowVec<SharedString> parts_;
};

template <class T>
using SourceResult = std::expected<T, Diagnostics>;
template <class T>
using HintedStrResult = std::expected<T, HintedString>;
template <class T>
using StrResult = std::expected<T, SharedString>;

// The one error diagnostic at `span` that a hinted message becomes.
Diagnostics at_span(const HintedString& failure, Span span);

// `at`: a failed result whose error is a message (hinted or not) gets a place.
template <class T, class E>
SourceResult<T> at(std::expected<T, E> result, Span span) {
  if (result) {
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*result);
    }
  }
  return std::unexpected(at_span(HintedString(std::move(result.error())), span));
}

// `hint`: a failed result gets one more hint; a success drops it.
template <class T, class E>
HintedStrResult<T> hint(std::expected<T, E> result, SharedString text) {
  if (result) {
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*result);
    }
  }
  HintedString failure(std::move(result.error()));
  failure.push_hint(std::move(text));
  return std::unexpected(std::move(failure));
}

// What tracing asks of the world: the byte range of a place in its source, none for a
// detached place or a file that cannot be read.
struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  void hash(utils::StableHasher& h) const {
    h.write_u64(start);
    h.write_u64(end);
  }
  friend bool operator==(ByteRange, ByteRange) = default;
};
class World;
std::optional<ByteRange> world_range(const memo::Tracked<World>& world, Span span);

// Adds a point to every diagnostic that did not arise inside the traced span.
void trace_diagnostics(Diagnostics& diags, const memo::Tracked<World>& world,
                       const std::function<Tracepoint()>& make_point, Span span);

template <class T, class MakePoint>
SourceResult<T> trace(SourceResult<T> result, const memo::Tracked<World>& world,
                      MakePoint&& make_point, Span span) {
  if (result) return result;
  trace_diagnostics(result.error(), world,
                    std::function<Tracepoint()>(std::forward<MakePoint>(make_point)), span);
  return result;
}

class Engine;

// Where field and binding lookups report warnings.
class WarningSink {
 public:
  static WarningSink none() { return WarningSink(nullptr, Span::detached()); }
  static WarningSink at(Engine& engine, Span span) { return WarningSink(&engine, span); }
  void emit(const HintedString& warning);

 private:
  WarningSink(Engine* engine, Span span) : engine_(engine), span_(span) {}
  Engine* engine_;
  Span span_;
};

// ---- Errors of packages and files

struct PackageError {
  struct NotFound {
    syntax::PackageRef ref;
  };
  struct VersionNotFound {
    syntax::PackageRef ref;
    syntax::PackageVersion latest;
  };
  struct NetworkFailed {
    std::optional<SharedString> text;
  };
  struct MalformedArchive {
    std::optional<SharedString> text;
  };
  struct Other {
    std::optional<SharedString> text;
  };
  std::variant<NotFound, VersionNotFound, NetworkFailed, MalformedArchive, Other> v;

  std::string message() const;
  void hash(utils::StableHasher& h) const;
};

struct FileError {
  struct NotFound {
    std::filesystem::path path;
  };
  struct AccessDenied {};
  struct IsDirectory {};
  struct NotSource {};
  struct InvalidUtf8 {};
  struct InvalidPath {
    syntax::RealizeError error;
  };
  struct Package {
    PackageError error;
  };
  struct Other {
    std::optional<SharedString> text;
  };
  std::variant<NotFound, AccessDenied, IsDirectory, NotSource, InvalidUtf8, InvalidPath, Package,
               Other>
      v;

  // An error the operating system gave when `path` was accessed. `text` is its own
  // wording where the caller has one (a decoder's "stream did not contain valid UTF-8").
  static FileError from_io(std::error_code error, const std::filesystem::path& path,
                           std::optional<std::string_view> text = std::nullopt);
  std::string message() const;
  operator SharedString() const { return SharedString(message()); }  // NOLINT
  void hash(utils::StableHasher& h) const;
};

template <class T>
using FileResult = std::expected<T, FileError>;

// ---- The engine's own defects, reported instead of stopping the process

HintedString internal_error(std::string_view message,
                            std::source_location at = std::source_location::current());
inline HintedString panic_internal(std::string_view message,
                                   std::source_location at = std::source_location::current()) {
  return internal_error(message, at);
}
inline HintedStrResult<void> assert_internal(
    bool condition, std::string_view message,
    std::source_location at = std::source_location::current()) {
  if (condition) return {};
  return std::unexpected(internal_error(message, at));
}

// Thrown where the engine finds itself in a state it cannot go on from (a reference
// count overflow, a style value of the wrong type); compilation catches it and reports
// its message as one error diagnostic.
struct InternalError {
  HintedString error;
};
[[noreturn]] void throw_internal(std::string_view message,
                                 std::source_location at = std::source_location::current());

// Runs `body` (which returns a SourceResult) and turns an internal error it throws into
// the one error diagnostic compilation reports, at a detached place.
template <class Body>
auto catch_internal(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const InternalError& e) {
    return std::unexpected(at_span(e.error, Span::detached()));
  }
}

}  // namespace morvane::library

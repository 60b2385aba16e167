/*
 * Builds, words, hashes and limits the messages shown to users. Failures start as a HintedString
 * or as a file or package error without a place; at_span and WarningSink attach a span and turn
 * the further parts into hints. As errors travel outward, trace_diagnostics adds the call sites
 * that lie outside the place of the error. Finally cap_per_file shortens long lists, recognising
 * by their wording the counts that not_shown wrote in an earlier pass.
 */
#include "morvane/library/diag.hpp"

#include <cerrno>
#include <string>
#include <unordered_map>
#include <vector>

#include "morvane/library/engine.hpp"
#include "morvane/library/world.hpp"

namespace morvane::library {

namespace {

void hash_span(utils::StableHasher& h, DiagSpan span) {
  h.write_u64(span.span().into_raw());
  h.write_u64(span.second());
}

std::string with_text(std::string_view bare, const std::optional<SharedString>& text) {
  std::string out(bare);
  if (text) {
    out += " (";
    out += text->view();
    out += ')';
  }
  return out;
}

// The leading 1 or 0 keeps a missing text apart from an empty one.
void hash_opt_text(utils::StableHasher& h, const std::optional<SharedString>& text) {
  h.write_usize(text ? 1 : 0);
  if (text) h.write_str(text->view());
}

}  // namespace

SourceDiagnostic SourceDiagnostic::error(DiagSpan span, SharedString message) {
  SourceDiagnostic d;
  d.severity = Severity::Error;
  d.span = span;
  d.message = std::move(message);
  return d;
}

// Reuses error() for the common fields, then changes the severity.
SourceDiagnostic SourceDiagnostic::warning(DiagSpan span, SharedString message) {
  SourceDiagnostic d = error(span, std::move(message));
  d.severity = Severity::Warning;
  return d;
}

// Callable only on a temporary or a moved-from name; it moves the diagnostic out, so calls can be
// chained while building one.
SourceDiagnostic SourceDiagnostic::with_hint(SharedString text) && {
  hint(std::move(text));
  return std::move(*this);
}

SourceDiagnostic SourceDiagnostic::with_hints(const std::vector<SharedString>& texts) && {
  for (const auto& t : texts) hint(t);
  return std::move(*this);
}

// The hint gets a default span, meaning no place of its own; spanned_hint is the variant that
// points somewhere.
void SourceDiagnostic::hint(SharedString text) {
  hints.push_back(Hint{std::move(text), DiagSpan()});
}

void SourceDiagnostic::spanned_hint(SharedString text, Span at) {
  hints.push_back(Hint{std::move(text), DiagSpan::from(at)});
}

void SourceDiagnostic::hash(utils::StableHasher& h) const {
  h.write_u8(static_cast<std::uint8_t>(severity));
  hash_span(h, span);
  h.write_str(message.view());
  // The lengths of trace and hints go in before their entries, so the hash shows where each list
  // ends.
  h.write_usize(trace.size());
  for (const auto& e : trace) {
    h.write_u8(static_cast<std::uint8_t>(e.point.kind));
    if (e.point.text) h.write_str(e.point.text->view());
    h.write_u64(e.span.into_raw());
  }
  h.write_usize(hints.size());
  for (const auto& hint : hints) {
    h.write_str(hint.text.view());
    hash_span(h, hint.span);
  }
}

// The deprecation message becomes part 0, which at_span and WarningSink::emit treat as the
// message; the removal notice follows as a hint and is left out when `until` is not set.
HintedString::HintedString(const Deprecation& deprecation) : parts_({deprecation.message}) {
  if (deprecation.until) {
    parts_.push_back(
        SharedString("it will be removed in Morvane " + std::string(deprecation.until->view())));
  }
}

std::string HintedString::debug() const {
  std::string out = "HintedString([";
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    out += parts_[i].view();
    out += '"';
  }
  return out + "])";
}

Diagnostics at_span(const HintedString& failure, Span span) {
  SourceDiagnostic d = SourceDiagnostic::error(span, failure.message());
  // Starts at 1 because part 0 is already the message; the remaining parts become hints in their
  // order.
  for (std::size_t i = 1; i < failure.parts().size(); ++i) d.hint(failure.parts()[i]);
  return Diagnostics({std::move(d)});
}

std::optional<ByteRange> world_range(const memo::Tracked<World>& world, Span span) {
  using S = memo::Surface<World>;
  // The Call describes the question and the lambda answers it, so both must name the same query
  // and the same span.
  return world.ask(S::Call{S::kRange, span}, [span](const World& w) { return w.range(span); });
}

namespace {

// The range of a diagnostic's own place: a direct byte range needs no source; a node
// (with its sub-range, if any) is found through the world.
std::optional<ByteRange> diag_range(const memo::Tracked<World>& world, DiagSpan span) {
  const auto resolved = span.get();
  if (const auto* r = std::get_if<DiagSpan::Range>(&resolved)) return ByteRange{r->start, r->end};
  if (const auto* n = std::get_if<DiagSpan::Number>(&resolved)) {
    auto node = world_range(world, span.span());
    if (node && n->sub_range) {
      // A sub-range counts from the start of its node: 3..5 within a node at 100..120 gives
      // 103..105.
      return ByteRange{node->start + n->sub_range->start, node->start + n->sub_range->end};
    }
    return node;
  }
  return std::nullopt;
}

std::optional<syntax::FileId> diag_file(DiagSpan span) {
  const auto resolved = span.get();
  if (const auto* r = std::get_if<DiagSpan::Range>(&resolved)) return r->id;
  if (const auto* n = std::get_if<DiagSpan::Number>(&resolved)) return n->id;
  return std::nullopt;
}

}  // namespace

void trace_diagnostics(Diagnostics& diags, const memo::Tracked<World>& world,
                       const std::function<Tracepoint()>& make_point, Span span) {
  const auto outer = world_range(world, span);
  // If the call site has no range, containment cannot be judged and the diagnostics stay as they
  // are.
  if (!outer) return;
  auto& list = diags.make_mut();
  for (auto& d : list) {
    const auto inner = diag_range(world, d.span);
    const bool same_file = diag_file(d.span) == span.id();
    // A diagnostic inside the traced span already shows the reader that place, so it gets no
    // entry: with the call at 10..50, an error at 20..30 of the same file is skipped. The file
    // test matters because byte offsets from two files mean nothing together. A diagnostic whose
    // own range is unknown does get the entry.
    if (inner && same_file && outer->start <= inner->start && outer->end >= inner->end) continue;
    // make_point runs only for diagnostics that need an entry, and once for each of them.
    d.trace.push_back(TraceEntry{make_point(), span});
  }
}

void WarningSink::emit(const HintedString& warning) {
  // A sink without an engine drops the warning silently.
  if (engine_ == nullptr) return;
  SourceDiagnostic d = SourceDiagnostic::warning(span_, warning.message());
  for (std::size_t i = 1; i < warning.parts().size(); ++i) d.hint(warning.parts()[i]);
  engine_->sink_warn(std::move(d));
}

// Picks the wording by variant at compile time. The last branch takes whatever alternatives are
// not named above it, so a new alternative must have a `text` field or a branch of its own.
std::string PackageError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, NotFound>) {
          return "package not found (searched for " + e.ref.str() + ")";
        } else if constexpr (std::is_same_v<E, VersionNotFound>) {
          return "package found, but version " + e.ref.version.str() +
                 " does not exist (latest is " + e.latest.str() + ")";
        } else if constexpr (std::is_same_v<E, NetworkFailed>) {
          return with_text("failed to download package", e.text);
        } else if constexpr (std::is_same_v<E, MalformedArchive>) {
          return e.text ? with_text("failed to decompress package", e.text)
                        : std::string("failed to decompress package (archive malformed)");
        } else {
          return with_text("failed to load package", e.text);
        }
      },
      v);
}

void PackageError::hash(utils::StableHasher& h) const {
  // The variant's index goes in first, so two kinds of error with the same text hash differently.
  h.write_usize(v.index());
  std::visit(
      [&h](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, NotFound>) {
          e.ref.hash(h);
        } else if constexpr (std::is_same_v<E, VersionNotFound>) {
          e.ref.hash(h);
          h.write_u32(e.latest.major);
          h.write_u32(e.latest.minor);
          h.write_u32(e.latest.patch);
        } else {
          hash_opt_text(h, e.text);
        }
      },
      v);
}

// Maps a system error to the most specific kind, testing the portable conditions first. `text`,
// when given, replaces the system's wording both for the UTF-8 test and in the final message.
FileError FileError::from_io(std::error_code error, const std::filesystem::path& path,
                             std::optional<std::string_view> text) {
  if (error == std::errc::no_such_file_or_directory) return FileError{NotFound{path}};
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
    return FileError{AccessDenied{}};
  }
  const std::string wording = text ? std::string(*text) : error.message();
  // The error code alone is not enough: the wording must also contain this phrase, otherwise the
  // failure stays under Other with its text.
  if (error == std::errc::illegal_byte_sequence &&
      wording.find("stream did not contain valid UTF-8") != std::string::npos) {
    return FileError{InvalidUtf8{}};
  }
  return FileError{Other{SharedString(wording)}};
}

std::string FileError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, NotFound>) {
          return "file not found (searched at " + e.path.string() + ")";
        } else if constexpr (std::is_same_v<E, AccessDenied>) {
          return "failed to load file (access denied)";
        } else if constexpr (std::is_same_v<E, IsDirectory>) {
          return "failed to load file (is a directory)";
        } else if constexpr (std::is_same_v<E, NotSource>) {
          return "not a Morvane source file";
        } else if constexpr (std::is_same_v<E, InvalidUtf8>) {
          return "file is not valid UTF-8";
        } else if constexpr (std::is_same_v<E, InvalidPath>) {
          return "failed to load file (" + e.error.message() + ")";
        } else if constexpr (std::is_same_v<E, Package>) {
          // A package failure speaks for itself and gets no file prefix.
          return e.error.message();
        } else {
          return with_text("failed to load file", e.text);
        }
      },
      v);
}

void FileError::hash(utils::StableHasher& h) const {
  // Alternatives without a branch below, such as AccessDenied, are told apart by this index alone.
  h.write_usize(v.index());
  std::visit(
      [&h](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, NotFound>) {
          // The parts are counted in a first pass so that their number precedes them. Hashing by
          // part, not as one string, makes "a/b" and "a//b" hash alike, as they also compare equal
          // as paths.
          std::size_t n = 0;
          for (const auto& part : e.path) {
            (void)part;
            ++n;
          }
          h.write_usize(n);
          for (const auto& part : e.path) h.write_str(part.string());
        } else if constexpr (std::is_same_v<E, InvalidPath>) {
          h.write_str(e.error.text);
        } else if constexpr (std::is_same_v<E, Package>) {
          e.error.hash(h);
        } else if constexpr (std::is_same_v<E, Other>) {
          hash_opt_text(h, e.text);
        }
      },
      v);
}

// Adds the source position to the text as file:line:column, taken from `at`, and appends a hint
// asking for a report.
HintedString internal_error(std::string_view message, std::source_location at) {
  std::string text = "internal error: ";
  text += message;
  text += " (occurred at ";
  text += at.file_name();
  text += ':' + std::to_string(at.line()) + ':' + std::to_string(at.column()) + ')';
  return HintedString(SharedString(text)).with_hint("please report this as a bug");
}

// Throws the same message wrapped in InternalError, for code that cannot return a failure.
void throw_internal(std::string_view message, std::source_location at) {
  throw InternalError{internal_error(message, at)};
}

// Gives texts like "1 more error in this file not shown" or "3 more warnings in this file not
// shown". cap_per_file reads back the leading number and the ending, so a change of wording here
// must be made there too.
SourceDiagnostic not_shown(Severity severity, Span at, std::size_t count) {
  const bool error = severity == Severity::Error;
  const std::string text = std::to_string(count) + (error ? " more error" : " more warning") +
                           (count == 1 ? "" : "s") + " in this file not shown";
  return error ? SourceDiagnostic::error(at, SharedString(text))
               : SourceDiagnostic::warning(at, SharedString(text));
}

// Keeps the first `limit` diagnostics of each file and severity and replaces the rest with one
// count. With limit 2 and five errors in one file, two stay and "3 more errors" is placed at the
// third one's span. Capping that result again changes nothing, since it has limit + 1 entries and
// ends in a count.
Diagnostics cap_per_file(Diagnostics diags, std::size_t limit) {
  if (diags.size() <= limit + 1) {
    // A list this short only needs the cap when it is over by one and that one is not an
    // earlier count; looking at the last entry is enough.
    if (diags.size() <= limit) return diags;
    if (diags.begin()[limit].message.view().ends_with(" in this file not shown")) return diags;
  }
  struct Count {
    std::size_t kept = 0;
    std::size_t dropped = 0;
    Span first_dropped;
  };
  // Keyed by file and severity; a detached span counts as a file of its own.
  std::unordered_map<std::uint32_t, Count> counts;
  // The lowest bit holds the severity, read back below as 0 for an error and 1 for a warning, and
  // the bits above hold the file. Adding 1 leaves 0 for spans without a file: raw id 4 gives 10
  // for errors and 11 for warnings.
  const auto key = [](const SourceDiagnostic& d) {
    const auto id = d.span.span().id();
    return (static_cast<std::uint32_t>(id ? id->into_raw() + 1 : 0) << 1) |
           static_cast<std::uint32_t>(d.severity);
  };
  std::vector<SourceDiagnostic> kept;
  std::vector<std::uint32_t> order;  // keys in the order their first drop happened
  constexpr std::string_view kSuffix = " in this file not shown";
  for (const auto& d : diags) {
    Count& c = counts[key(d)];
    // An earlier cap's count joins this one's.
    const std::string_view m = d.message.view();
    // The ending alone could occur in an ordinary message, so a leading digit is required as well.
    if (m.ends_with(kSuffix) && !m.empty() && m[0] >= '0' && m[0] <= '9') {
      std::size_t n = 0;
      for (std::size_t i = 0; i < m.size() && m[i] >= '0' && m[i] <= '9'; ++i)
        n = n * 10 + static_cast<std::size_t>(m[i] - '0');
      // Only the first drop of a group records the span and the key, which gives each group one
      // note, placed where its hidden messages begin.
      if (c.dropped == 0) {
        c.first_dropped = d.span.span();
        order.push_back(key(d));
      }
      // Adds the number the old note stood for rather than 1, so "12 more errors" joined by 3 new
      // drops becomes 15.
      c.dropped += n;
      continue;
    }
    if (c.kept < limit) {
      ++c.kept;
      kept.push_back(d);
      continue;
    }
    if (c.dropped++ == 0) {
      c.first_dropped = d.span.span();
      order.push_back(key(d));
    }
  }
  // Nothing was dropped, so the list goes back as it came, however long it is across files.
  if (order.empty()) return diags;
  // The notes follow all kept diagnostics. Walking `order` instead of the map keeps their sequence
  // stable, because an unordered_map has no fixed iteration order.
  for (const auto k : order) {
    const Count& c = counts[k];
    kept.push_back(
        not_shown((k & 1) == 0 ? Severity::Error : Severity::Warning, c.first_dropped, c.dropped));
  }
  return Diagnostics(std::move(kept));
}

}  // namespace morvane::library

/*
 * Turns loaded bibliography sources into one Bibliography, or into diagnostics.
 * Bibliography::decode hashes its items into an identity and looks that up in a process-wide memo.
 * When the memo needs a value, a lambda checks each source for UTF-8, picks a reader by file
 * extension or by guessing, and merges the entries under interned keys. Reader errors become a
 * LoadError, which report_load_error ties to the item it came from. Failures are stored in the
 * memo like successes.
 */
#include "morvane/library/model/bibliography/sources.hpp"

#include <atomic>
#include <cctype>
#include <limits>
#include <string>

#include "memo_map.hpp"
#include "morvane/csl/yaml.hpp"
#include "morvane/timing/timing.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::library {

namespace {

using Decoded = SourceResult<std::shared_ptr<const Bibliography>>;

// The memo lives on the heap and is not deleted, so it stays usable while other static objects are
// destroyed at exit.
bibliography_detail::ProcessMemo<Decoded>& decode_memo() {
  // Bibliographies change as they are edited: old decodings may be trimmed.
  static auto* memo = new bibliography_detail::ProcessMemo<Decoded>(true);
  return *memo;
}

// Counts the runs of the decoding lambda, not the calls to decode, so a result taken from the memo
// leaves it unchanged.
std::atomic<std::size_t> decode_count{0};

// Saturates instead of wrapping: 4294967296 becomes 4294967295, where a bare cast would give 0 and
// point at the start of the text.
std::uint32_t clamp32(std::size_t n) {
  return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(n);
}

std::uint32_t sat(std::size_t n) { return clamp32(n); }

LoadError yaml_load_error(const csl::YamlError& e) {
  LoadError out{std::nullopt, SharedString("failed to parse YAML (" + e.message + ")")};
  // A known place becomes an empty range at the byte offset, kept together with its line and
  // column; otherwise the position is default-constructed.
  if (e.at) {
    const auto at = sat(e.at->byte);
    out.position = ReportTextPos{ReportTextPos::RangeAndLineCol{
        ByteSpan{at, at}, LineCol{sat(e.at->line), sat(e.at->column)}}};
  } else {
    out.position = ReportTextPos{};
  }
  return out;
}

// The lower-cased text after the last dot of the file name; empty without a dot.
std::string extension_of(syntax::FileId file) {
  // For dir/refs.BIB the name is refs.BIB and the result bib. The directory is cut off first so
  // that a dot in it is not taken for an extension.
  const std::string_view path = file.get().vpath().get_without_slash();
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  std::string ext(dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1));
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Bytes are YAML if the YAML reader takes them, BibLaTeX if that reader finds entries;
// otherwise the error of the format the text looks more like.
std::expected<std::vector<csl::Entry>, LoadError> guess(std::string_view text) {
  auto yaml = csl::read_csl_yaml(text);
  if (yaml) return std::move(*yaml);
  auto bib = csl::read_biblatex(text);
  // An empty BibLaTeX result does not count as a match, since text without entries may simply be
  // another format.
  if (bib && !bib->empty()) return std::move(*bib);
  std::size_t colons = 0;
  std::size_t braces = 0;
  for (char c : text) {
    colons += c == ':';
    braces += c == '{';
  }
  // The BibLaTeX error needs a failed BibLaTeX read and at least as many braces as colons, so a
  // tie goes to BibLaTeX. With 2 braces and 0 colons it is chosen; with 1 brace and 5 colons the
  // YAML error is.
  if (!bib && braces >= colons) return std::unexpected(format_biblatex_error(bib.error()));
  return std::unexpected(yaml_load_error(yaml.error()));
}

}  // namespace

LoadError format_biblatex_error(const std::vector<csl::BibError>& errors) {
  if (errors.empty()) {
    return LoadError{std::nullopt, SharedString("failed to parse BibLaTeX (something went wrong)")};
  }
  // Only the first error is reported; the check above makes front() valid.
  const csl::BibError& first = errors.front();
  return LoadError{
      ReportTextPos{ReportTextPos::Range{ByteSpan{clamp32(first.start), clamp32(first.end)}}},
      SharedString("failed to parse BibLaTeX (" + first.display() + ")")};
}

const csl::Entry* Bibliography::find(utils::PicoStr key) const {
  // A single entry is compared directly, without a hash lookup. The returned pointer leads into
  // entries_ and is valid only as long as this object keeps it.
  if (entries_.size() == 1) return entries_[0].first == key ? &entries_[0].second : nullptr;
  const auto it = index_.find(key.into_raw());
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

std::size_t Bibliography::decodings() { return decode_count.load(); }

Decoded Bibliography::decode(const std::vector<Loaded>& items) {
  utils::StableHasher h;
  // The count and then the items are hashed in order, so the same sources in another order have
  // another identity.
  h.write_usize(items.size());
  for (const Loaded& item : items) item.hash(h);
  const utils::Hash128 identity = h.finish128();
  return decode_memo().get(identity, [&] {
    const timing::TimingScope scope("load bibliography");
    decode_count.fetch_add(1);
    Bibliography bib;
    std::vector<std::string> duplicates;
    for (const Loaded& item : items) {
      const std::string_view text = item.data.view();
      // Starts as a placeholder error; each branch below either overwrites it or returns.
      std::expected<std::vector<csl::Entry>, LoadError> read =
          std::unexpected(LoadError{std::nullopt, SharedString()});
      // Must come first, because the readers and guess work on the text as UTF-8.
      if (auto bad = utf8_check(text)) {
        read = std::unexpected(std::move(*bad));
      } else if (item.source.v.file) {
        const std::string ext = extension_of(*item.source.v.file);
        if (ext == "yml" || ext == "yaml") {
          auto yaml = csl::read_csl_yaml(text);
          if (yaml)
            read = std::move(*yaml);
          else
            read = std::unexpected(yaml_load_error(yaml.error()));
        } else if (ext == "bib") {
          auto bib_read = csl::read_biblatex(text);
          if (bib_read)
            read = std::move(*bib_read);
          else
            read = std::unexpected(format_biblatex_error(bib_read.error()));
        } else {
          return Decoded(std::unexpected(Diagnostics({SourceDiagnostic::error(
              item.source.span, "unknown bibliography format (must be .yaml/.yml or .bib)")})));
        }
      } else {
        read = guess(text);
      }
      if (!read) return Decoded(std::unexpected(report_load_error(item, read.error())));
      for (csl::Entry& entry : *read) {
        if (entry.id.empty()) {
          return Decoded(std::unexpected(Diagnostics({SourceDiagnostic::error(
              item.source.span, "bibliography contains entry with empty key")})));
        }
        const utils::PicoStr key = utils::PicoStr::intern(entry.id);
        // The index stores the position the entry is about to take in entries_. A known key
        // appends nothing, so positions and entries stay in step.
        if (bib.index_.try_emplace(key.into_raw(), bib.entries_.size()).second) {
          bib.entries_.emplace_back(key, std::move(entry));
        } else {
          // The entry was not moved in this branch, so its id is still intact. A key that occurs
          // three times is listed twice.
          duplicates.push_back(entry.id);
        }
      }
    }
    // Duplicates are gathered over all sources and reported together at the first source. A read
    // error or an empty key returns earlier and so hides them.
    if (!duplicates.empty()) {
      std::string message = "duplicate bibliography keys: ";
      for (std::size_t i = 0; i < duplicates.size(); ++i) {
        if (i > 0) message += ", ";
        message += duplicates[i];
      }
      return Decoded(std::unexpected(Diagnostics(
          {SourceDiagnostic::error(items.front().source.span, SharedString(message))})));
    }
    // The memo key doubles as the identity of the finished bibliography.
    bib.identity_ = identity;
    return Decoded(std::make_shared<const Bibliography>(std::move(bib)));
  });
}

}  // namespace morvane::library

/*
 * Holds the records for forge history, changed files, requests and comparisons, with their JSON
 * form and the step that finds which ref a name means. The readers mirror the to_json writers and
 * are strict: a missing or mistyped required field, or one bad list item, rejects the whole
 * record. clean_title prepares text from the server for display, and ForgeRequest::make applies
 * it. resolve works through two callbacks, one looking up commits and one listing refs, and passes
 * their errors on except where an error just means that no such commit exists.
 */
#include "quarnel/app/forge_records.hpp"
#include "ascii.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace quarnel::app::forge {
namespace {

using detail::ascii_lower;

// clean_title uses this twice: to keep tabs and line breaks, which are control characters, in its
// first step, and to fold them into spaces in its second.
bool is_space(UChar32 c) { return u_isUWhiteSpace(c) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// The first `n` code points of UTF-8 text.
std::string leading(std::string_view s, int n) {
  std::int32_t at = 0;
  const auto size = static_cast<std::int32_t>(s.size());
  for (int i = 0; i < n && at < size; ++i) {
    UChar32 c;
    // U8_NEXT moves `at` past a whole sequence, so the cut never splits a character. Ill-formed
    // bytes also count toward `n`.
    U8_NEXT(s.data(), at, size, c);
    (void)c;
  }
  return std::string(s.substr(0, static_cast<std::size_t>(at)));
}

// An absent key and a value of another type give the same empty result; `o` must be a JSON object.
std::optional<std::string> text(const nlohmann::json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::vector<ForgeChangedFile>> files_from(const nlohmann::json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_array()) return std::nullopt;
  std::vector<ForgeChangedFile> out;
  for (const auto& f : *it) {
    auto file = changed_file_from_json(f);
    // One unreadable item rejects the list, so a caller never takes a shortened list for the full
    // one.
    if (!file) return std::nullopt;
    out.push_back(std::move(*file));
  }
  return out;
}

nlohmann::json files_json(const std::vector<ForgeChangedFile>& files) {
  // Starting from array() makes an empty list "[]" and not null, which files_from would refuse.
  nlohmann::json out = nlohmann::json::array();
  for (const auto& f : files) out.push_back(to_json(f));
  return out;
}

}  // namespace

std::string ForgeHistoryEntry::summary_of(std::string_view message) {
  // Without a line break, find gives npos and substr returns the whole message.
  return std::string(message.substr(0, message.find('\n')));
}

core_api::FileCommit ForgeHistoryEntry::file_commit() const {
  // An entry without a date gets time 0; otherwise the time is in whole seconds since 1970.
  std::int64_t time = 0;
  if (date)
    time = std::chrono::duration_cast<std::chrono::seconds>(date->time_since_epoch()).count();
  return core_api::FileCommit{id, leading(id, 7), summary, author, time};
}

std::string status_name(ForgeChangedFile::Status status) {
  switch (status) {
    case ForgeChangedFile::Status::added:
      return "added";
    case ForgeChangedFile::Status::modified:
      return "modified";
    case ForgeChangedFile::Status::renamed:
      return "renamed";
    case ForgeChangedFile::Status::removed:
      return "removed";
  }
  // Reached only for a value outside the enum.
  return "modified";
}

std::optional<ForgeChangedFile::Status> parse_status(std::string_view name) {
  using S = ForgeChangedFile::Status;
  // Going through status_name keeps the spellings in one place. A new status must also join this
  // list, or its written name could not be read back.
  for (const S s : {S::added, S::modified, S::renamed, S::removed})
    if (status_name(s) == name) return s;
  return std::nullopt;
}

nlohmann::json to_json(const ForgeChangedFile& file) {
  nlohmann::json out = {{"path", file.path}, {"status", status_name(file.status)}};
  // The key is left out when there is no previous path; the reader takes a missing key and a null
  // alike.
  if (file.previous_path) out["previousPath"] = *file.previous_path;
  return out;
}

std::optional<ForgeChangedFile> changed_file_from_json(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto path = text(value, "path");
  const auto status_text = text(value, "status");
  if (!path || !status_text) return std::nullopt;
  const auto status = parse_status(*status_text);
  if (!status) return std::nullopt;
  ForgeChangedFile f{*path, std::nullopt, *status};
  if (const auto it = value.find("previousPath"); it != value.end() && !it->is_null()) {
    // An optional field of the wrong type is still an error, not an absent value.
    if (!it->is_string()) return std::nullopt;
    f.previous_path = it->get<std::string>();
  }
  return f;
}

// " Fix\n  bug " becomes "Fix bug". Input may be any bytes; the result is valid UTF-8.
std::string clean_title(std::string_view input) {
  // 1. Drop format characters and control characters that are not white space.
  icu::UnicodeString kept;
  const auto size = static_cast<std::int32_t>(input.size());
  for (std::int32_t at = 0; at < size;) {
    UChar32 c;
    U8_NEXT(input.data(), at, size, c);
    // U8_NEXT gives a negative value for ill-formed bytes; they become the replacement character
    // U+FFFD.
    if (c < 0) c = 0xFFFD;
    const auto type = u_charType(c);
    // Format characters are invisible and include the bidirectional overrides, which could reorder
    // the text shown around them.
    if (type == U_FORMAT_CHAR) continue;
    if (type == U_CONTROL_CHAR && !is_space(c)) continue;
    kept.append(c);
  }
  // 2. White space runs become one space; none at the ends.
  icu::UnicodeString joined;
  bool pending_space = false;
  for (std::int32_t i = 0; i < kept.length();) {
    const UChar32 c = kept.char32At(i);
    // char32At reads a whole code point, which may take two UTF-16 units, so the index moves by
    // its real length.
    i += U16_LENGTH(c);
    if (is_space(c)) {
      // The space is written only when another character follows. White space at the start finds
      // `joined` empty and sets nothing, and at the end the pending space is never written.
      pending_space = !joined.isEmpty();
      continue;
    }
    if (pending_space) joined.append(static_cast<UChar>(' '));
    pending_space = false;
    joined.append(c);
  }
  // 3. At most 80 user-perceived characters, then "…".
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> graphemes(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // If ICU cannot supply an iterator, the title is kept at full length.
  if (U_SUCCESS(status) && graphemes) {
    graphemes->setText(joined);
    int count = 0;
    std::int32_t cut = -1;
    for (std::int32_t b = graphemes->next(); b != icu::BreakIterator::DONE; b = graphemes->next()) {
      // The boundary after character 80 is remembered, but the cut waits until an 81st is seen. A
      // title of exactly 80 stays whole, and one of 81 becomes 80 plus the ellipsis. Counting
      // graphemes keeps a letter together with its combining marks.
      if (++count == 80) cut = b;
      if (count == 81) {
        joined.truncate(cut);
        joined.append(static_cast<UChar>(0x2026));
        break;
      }
    }
  }
  std::string out;
  joined.toUTF8String(out);
  return out;
}

ForgeRequest ForgeRequest::make(std::int64_t number, std::string_view title, State state,
                                std::string_view author, std::string_view base_ref,
                                std::string head_ref, std::string_view head_label,
                                std::string head_commit, std::string merge_base,
                                std::vector<ForgeChangedFile> files, bool files_capped) {
  // Head ref, head commit and merge base are kept exactly as given, while title, author, base ref
  // and head label are cleaned and may be shortened, so those four can differ from the server's
  // text. The values are positional and must follow the member order of ForgeRequest.
  return ForgeRequest{number,
                      clean_title(title),
                      state,
                      clean_title(author),
                      clean_title(base_ref),
                      std::move(head_ref),
                      clean_title(head_label),
                      std::move(head_commit),
                      std::move(merge_base),
                      std::move(files),
                      files_capped};
}

std::string state_name(ForgeRequest::State state) {
  switch (state) {
    case ForgeRequest::State::open:
      return "open";
    case ForgeRequest::State::merged:
      return "merged";
    case ForgeRequest::State::closed:
      return "closed";
  }
  return "open";
}

std::optional<ForgeRequest::State> parse_state(std::string_view name) {
  using S = ForgeRequest::State;
  // Uses state_name for the spellings, so a new state has to be added to this list as well.
  for (const S s : {S::open, S::merged, S::closed})
    if (state_name(s) == name) return s;
  return std::nullopt;
}

// request_from_json requires every key written here, so a key renamed or dropped on one side makes
// stored records unreadable.
nlohmann::json to_json(const ForgeRequest& r) {
  return {{"number", r.number},           {"title", r.title},
          {"state", state_name(r.state)}, {"author", r.author},
          {"baseRef", r.base_ref},        {"headRef", r.head_ref},
          {"headLabel", r.head_label},    {"headCommit", r.head_commit},
          {"mergeBase", r.merge_base},    {"files", files_json(r.files)},
          {"filesCapped", r.files_capped}};
}

std::optional<ForgeRequest> request_from_json(const nlohmann::json& v) {
  if (!v.is_object()) return std::nullopt;
  const auto number = v.find("number");
  const auto capped = v.find("filesCapped");
  if (number == v.end() || !number->is_number_integer() || capped == v.end() ||
      !capped->is_boolean())
    return std::nullopt;
  ForgeRequest r;
  r.number = number->get<std::int64_t>();
  r.files_capped = capped->get<bool>();
  const auto state_text = text(v, "state");
  const auto state = state_text ? parse_state(*state_text) : std::nullopt;
  if (!state) return std::nullopt;
  r.state = *state;
  // The pairs hold pointers into `r`, so a string read in the loop lands directly in its field.
  // All seven are required, though they may be empty.
  for (auto [key, into] :
       {std::pair{"title", &r.title}, std::pair{"author", &r.author},
        std::pair{"baseRef", &r.base_ref}, std::pair{"headRef", &r.head_ref},
        std::pair{"headLabel", &r.head_label}, std::pair{"headCommit", &r.head_commit},
        std::pair{"mergeBase", &r.merge_base}}) {
    auto t = text(v, key);
    if (!t) return std::nullopt;
    *into = std::move(*t);
  }
  auto files = files_from(v, "files");
  if (!files) return std::nullopt;
  r.files = std::move(*files);
  return r;
}

// Gives names from newest to oldest without repeats: {"Ann", "Bob", "Ann"} in commit order gives
// {"Ann", "Bob"}, since the last commit is Ann's.
std::vector<std::string> ForgeComparison::authors_of(const std::vector<std::string>& oldest_first) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (auto it = oldest_first.rbegin(); it != oldest_first.rend(); ++it) {
    if (it->empty()) continue;
    std::string key = *it;
    // The same accented name can be stored as one code point or as a letter plus a mark. NFC makes
    // both the same key; if ICU fails, the raw bytes are compared.
    if (U_SUCCESS(status) && nfc) {
      UErrorCode e = U_ZERO_ERROR;
      const icu::UnicodeString n = nfc->normalize(icu::UnicodeString::fromUTF8(*it), e);
      if (U_SUCCESS(e)) {
        key.clear();
        n.toUTF8String(key);
      }
    }
    // The key serves the comparison only; the output keeps the spelling of the newest commit.
    if (seen.insert(key).second) out.push_back(*it);
  }
  return out;
}

nlohmann::json to_json(const ForgeComparison& c) {
  return {{"files", files_json(c.files)},
          {"commits", c.commits},
          {"authors", c.authors},
          {"capped", c.capped}};
}

std::optional<ForgeComparison> comparison_from_json(const nlohmann::json& v) {
  if (!v.is_object()) return std::nullopt;
  const auto commits = v.find("commits");
  const auto authors = v.find("authors");
  const auto capped = v.find("capped");
  // These checks come before the get calls below, which would throw on a value of the wrong type.
  if (commits == v.end() || !commits->is_number_integer() || authors == v.end() ||
      !authors->is_array() || capped == v.end() || !capped->is_boolean())
    return std::nullopt;
  ForgeComparison c;
  c.commits = commits->get<std::int64_t>();
  c.capped = capped->get<bool>();
  for (const auto& a : *authors) {
    // Unlike authors_of, which skips empty names, this takes the list as stored and only insists
    // on strings.
    if (!a.is_string()) return std::nullopt;
    c.authors.push_back(a.get<std::string>());
  }
  auto files = files_from(v, "files");
  if (!files) return std::nullopt;
  c.files = std::move(*files);
  return c;
}

namespace ref_resolution {

bool looks_like_sha(std::string_view t) {
  // Seven is the usual short form and 40 the full SHA-1 length. Branch names such as "deadbeef"
  // pass as well, so a match is only a reason to ask.
  if (t.size() < 7 || t.size() > 40) return false;
  for (const char c : t)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// The order of the candidates is their priority: the first one that exists wins, even if later
// ones exist too.
std::optional<core_api::RefCandidate> pick(const std::vector<core_api::RefCandidate>& candidates,
                                           const std::set<std::string>& refs) {
  for (const auto& c : candidates)
    if (refs.contains(c.git_ref)) return c;
  return std::nullopt;
}

// An empty optional means that nothing matched, while an error means that a lookup failed and the
// question stays open.
ForgeResult<std::optional<Resolved>> resolve(const std::vector<core_api::RefCandidate>& candidates,
                                             const CommitLookup& commit,
                                             const RefsStartingWith& refs) {
  if (candidates.empty()) return std::optional<Resolved>{};
  // The last candidate stands for the whole list in the ref lookup below, so the refs found for
  // its name must cover the other candidates too.
  const core_api::RefCandidate& head = candidates.back();
  if (looks_like_sha(head.git_ref)) {
    auto found = commit(head.git_ref);
    if (found) {
      // The server may resolve a hex-looking branch or tag name to its commit. The SHA then does
      // not start with that text, and the search goes on among the refs.
      if (ascii_lower(found->sha).starts_with(ascii_lower(head.git_ref)))
        return std::optional<Resolved>{Resolved{head, std::move(*found)}};
    } else {
      const ForgeError& e = found.error();
      // Not found, or a server error with status 422, means that no commit has this id, and the
      // name may still be a ref. Other errors, such as a rate limit, end the search, because going
      // on could give a wrong answer.
      const bool no_commit = e.kind == ForgeError::Kind::not_found ||
                             (e.kind == ForgeError::Kind::server && e.status == 422);
      if (!no_commit) return std::unexpected(e);
    }
  }
  auto names = refs(head.git_ref);
  if (!names) return std::unexpected(names.error());
  const auto picked = pick(candidates, *names);
  if (!picked) return std::optional<Resolved>{};
  auto found = commit(picked->git_ref);
  // The ref was listed a moment ago, so here even not_found is passed on as an error and not as
  // "no match".
  if (!found) return std::unexpected(found.error());
  return std::optional<Resolved>{Resolved{*picked, std::move(*found)}};
}

}  // namespace ref_resolution

}  // namespace quarnel::app::forge

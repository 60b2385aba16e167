/*
 * Reads the source once from left to right with a single cursor, `pos_`, which the helpers share
 * and advance. `run` looks for the next `@`, reads the type word and sends the body down one of
 * four paths: comment, preamble, abbreviation definitions or entry. The last three read their
 * values through `value`, which looks abbreviations up in `strings_`, so a definition must come
 * before its first use. The first error ends the parse and discards the entries read so far.
 * Offsets in entries, fields and errors are byte positions in the input.
 */
#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "raw.hpp"

namespace morvane::csl::biblatex {

// The result points into `fields`, so an `add` that makes the vector grow leaves it dangling. The
// lookup is exact, and names are stored in lower case.
const RawField* RawEntry::get(std::string_view name) const {
  const auto it = index_.find(std::string(name));
  return it == index_.end() ? nullptr : &fields[it->second];
}

// The index takes `fields.size()` before the push, which is the slot the new field will fill. The
// name is copied as the key before `f` is moved from.
bool RawEntry::add(RawField f) {
  if (!index_.try_emplace(f.name, fields.size()).second) return false;
  fields.push_back(std::move(f));
  return true;
}

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Bytes from 0x80 up are accepted, so a UTF-8 name passes whole without being decoded. Braces,
// parentheses, quotes, `#`, `=`, `,` and `%` are left out, so a name stops at the marks of the
// syntax.
bool ident_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || std::isalnum(u) ||
         std::string_view("!$&*+-./:;<>?@[\\]^_`|'").find(c) != std::string_view::npos;
}

class Parser {
 public:
  // The expansion budget grows with the input and is spent across the whole parse, not renewed for
  // each value.
  explicit Parser(std::string_view text) : text_(text), budget_(text.size() + kMaxExpansion) {
    static constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    // The months start as ordinary abbreviations for their numbers: `month = mar` yields `3`, and
    // a later `@string` may redefine one.
    for (int i = 0; i < 12; ++i) strings_[kMonths[i]] = std::to_string(i + 1);
  }

  std::expected<std::vector<RawEntry>, BibError> run() {
    std::vector<RawEntry> out;
    while (true) {
      // Text between entries is passed over unread, so a `%` there does not hide an `@` after it.
      const std::size_t at = text_.find('@', pos_);
      if (at == std::string_view::npos) break;
      pos_ = at + 1;
      skip_space();
      // `ident_char` accepts `@`, hence the separate test: in `@@article{` the first `@` gives an
      // empty type and the search resumes at the second.
      const std::size_t type_start = pos_;
      while (pos_ < text_.size() && ident_char(text_[pos_]) && text_[pos_] != '@') ++pos_;
      const std::string type = lower(text_.substr(type_start, pos_ - type_start));
      if (type.empty()) continue;  // a stray @ in the text between entries
      skip_space();
      if (pos_ >= text_.size() || (text_[pos_] != '{' && text_[pos_] != '(')) {
        // `@comment` without a body comments out the rest of its line, as in BibTeX.
        if (type == "comment") continue;
        return fail(at, pos_, "expected `{` or `(` after `@" + type + "`");
      }
      const char close = text_[pos_] == '{' ? '}' : ')';
      const std::size_t open_at = pos_++;
      if (type == "comment") {
        if (auto r = skip_balanced(open_at, close); !r) return std::unexpected(r.error());
        continue;
      }
      if (type == "preamble") {
        // The text is thrown away, but it must still parse, and the abbreviations in it must be
        // known and are charged to the budget.
        auto v = value();
        if (!v) return std::unexpected(v.error());
        if (auto r = expect(close); !r) return std::unexpected(r.error());
        continue;
      }
      if (type == "string") {
        if (auto r = strings(close); !r) return std::unexpected(r.error());
        continue;
      }
      auto e = entry(type, at, close);
      if (!e) return std::unexpected(e.error());
      out.push_back(std::move(*e));
    }
    return out;
  }

 private:
  std::unexpected<BibError> fail(std::size_t a, std::size_t b, std::string m) {
    return std::unexpected(error(a, b, std::move(m)));
  }
  BibError error(std::size_t a, std::size_t b, std::string m) const {
    return BibError{BibError::Kind::Parse, std::move(m), a, std::max(a, b)};
  }

  // Used between tokens only. `value` scans quoted and braced text by itself, so a `%` inside a
  // value remains part of it.
  void skip_space() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '%') {  // a comment runs to the end of its line between the tokens
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  std::expected<void, BibError> expect(char c) {
    skip_space();
    if (pos_ >= text_.size()) return std::unexpected(error(pos_, pos_, "unexpected end of file"));
    if (text_[pos_] != c)
      return std::unexpected(error(pos_, pos_ + 1, std::string("expected `") + c + "`"));
    ++pos_;
    return {};
  }

  // Past the delimiter matching the one at `open_at`; braces nest inside either kind.
  std::expected<void, BibError> skip_balanced(std::size_t open_at, char close) {
    // Counts the braces opened inside the body, so a `}` at depth 0 belongs to the body itself. In
    // `@comment(a {)} b)` the first `)` is at depth 1 and is passed over.
    std::size_t depth = 0;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '{') {
        ++depth;
      } else if (c == '}') {
        if (depth == 0) {
          if (close == '}') return {};
          return std::unexpected(error(pos_ - 1, pos_, "unbalanced `}`"));
        }
        --depth;
      } else if (c == close && depth == 0) {
        return {};
      }
    }
    return std::unexpected(error(open_at, text_.size(), "unterminated `@comment`"));
  }

  // May return an empty view without moving the cursor; each caller turns that into an error,
  // which also keeps its loop from standing still.
  std::string_view ident() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && ident_char(text_[pos_]) && text_[pos_] != '#' &&
           text_[pos_] != '=' && text_[pos_] != ',')
      ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // One value: pieces in braces or quotes, numbers and abbreviations, joined by `#`.
  std::expected<std::string, BibError> value() {
    std::string out;
    while (true) {
      skip_space();
      if (pos_ >= text_.size()) return std::unexpected(error(pos_, pos_, "unexpected end of file"));
      const char c = text_[pos_];
      const std::size_t start = pos_;
      if (c == '{' || c == '"') {
        ++pos_;
        // A quote closes the value only at depth 0, so `"say {"}hi{"}"` is one value, with its
        // inner quotes at depth 1.
        std::size_t depth = 0;
        while (true) {
          if (pos_ >= text_.size())
            return std::unexpected(error(start, text_.size(), "unterminated field value"));
          const char d = text_[pos_];
          // An escaped character is stepped over with its backslash, so `{a\}b}` ends at the last
          // brace. Both bytes stay in the value for the LaTeX reader.
          if (d == '\\' && pos_ + 1 < text_.size()) {
            pos_ += 2;
            continue;
          }
          if (d == '{') {
            ++depth;
          } else if (d == '}') {
            if (depth == 0) {
              if (c == '{') break;
              return std::unexpected(error(pos_, pos_ + 1, "unbalanced `}`"));
            }
            --depth;
          } else if (d == '"' && c == '"' && depth == 0) {
            break;
          }
          ++pos_;
        }
        out.append(text_.substr(start + 1, pos_ - start - 1));
        ++pos_;
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        out.append(text_.substr(start, pos_ - start));
      } else {
        const std::string_view name = ident();
        if (name.empty()) return std::unexpected(error(start, start + 1, "expected a field value"));
        const auto it = strings_.find(lower(name));
        if (it == strings_.end())
          return std::unexpected(
              error(start, pos_, "unknown abbreviation `" + std::string(name) + "`"));
        // Tested before the subtraction, which would wrap round on an unsigned count. Definitions
        // such as `b = a # a` double at each level, so a short file could otherwise grow without
        // bound.
        if (it->second.size() > budget_)
          return std::unexpected(error(start, pos_, "abbreviations expand too far"));
        budget_ -= it->second.size();
        out.append(it->second);
      }
      skip_space();
      // Pieces are joined with nothing between them: `"a" # 1` gives `a1`.
      if (pos_ < text_.size() && text_[pos_] == '#') {
        ++pos_;
        continue;
      }
      return out;
    }
  }

  std::expected<void, BibError> strings(char close) {
    while (true) {
      skip_space();
      if (pos_ < text_.size() && text_[pos_] == close) {
        ++pos_;
        return {};
      }
      const std::size_t start = pos_;
      const std::string name = lower(ident());
      if (name.empty()) return std::unexpected(error(start, start + 1, "expected an abbreviation"));
      if (auto r = expect('='); !r) return r;
      auto v = value();
      if (!v) return std::unexpected(v.error());
      // A later definition replaces an earlier one, whereas for fields the first stands. Values
      // already expanded keep the old text.
      strings_[name] = std::move(*v);
      skip_space();
      if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
    }
  }

  std::expected<RawEntry, BibError> entry(std::string type, std::size_t at, char close) {
    RawEntry e;
    e.type = std::move(type);
    e.start = at;
    skip_space();
    const std::size_t key_start = pos_;
    // The key may be empty, as in `@misc{, title = {A}}`. A `}` stops it even in a parenthesised
    // entry, where the check below then rejects it.
    while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != close &&
           text_[pos_] != '}' && !std::isspace(static_cast<unsigned char>(text_[pos_])))
      ++pos_;
    e.key = std::string(text_.substr(key_start, pos_ - key_start));
    skip_space();
    if (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != close)
      return std::unexpected(error(pos_, pos_ + 1, "expected `,` after the entry key"));
    while (true) {
      skip_space();
      if (pos_ >= text_.size()) return std::unexpected(error(at, pos_, "unterminated entry"));
      if (text_[pos_] == close) {
        ++pos_;
        break;
      }
      if (text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      const std::size_t start = pos_;
      const std::string name = lower(ident());
      if (name.empty()) return std::unexpected(error(start, start + 1, "expected a field name"));
      if (auto r = expect('='); !r) return std::unexpected(r.error());
      auto v = value();
      if (!v) return std::unexpected(v.error());
      // A repeated field is parsed to its end and then dropped, as the result of `add` is ignored.
      // `pos_` already lies past any blanks after the value, because `value` looks ahead for `#`.
      e.add(RawField{name, std::move(*v), start, pos_});
      skip_space();
      if (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != close)
        return std::unexpected(error(pos_, pos_ + 1, "expected `,` or the end of the entry"));
    }
    e.end = pos_;
    return e;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t budget_;
  std::unordered_map<std::string, std::string> strings_;
};

}  // namespace

// The entries hold their own copies of the strings, so they do not depend on `text` after the
// call.
std::expected<std::vector<RawEntry>, BibError> parse(std::string_view text) {
  return Parser(text).run();
}

}  // namespace morvane::csl::biblatex

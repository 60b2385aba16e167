/*
 * Parses JSON text into a tree of Value nodes by recursive descent. The methods of Reader share
 * one cursor and one error message: each consumes what it recognises and returns true, or records
 * the error and returns false, which callers pass straight up to document. Numbers stay as source
 * text, and strings are unescaped and checked as UTF-8.
 */
#include "json.hpp"

#include "morvane/utils/utf8.hpp"

namespace morvane::csl::json {

// Linear search that returns the first of several equal keys. On a parsed value that is not an
// object there are no members, so the answer is null. The pointer refers into this value.
const Value* Value::get(std::string_view key) const {
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

namespace {

class Reader {
 public:
  // Keeps a view, so the text must outlive the reader; the resulting values own copies.
  explicit Reader(std::string_view t) : t_(t) {}

  std::expected<Value, std::string> document() {
    Value v;
    if (!value(v, 0)) return std::unexpected(error_);
    space();
    // White space may follow the value, but nothing else.
    if (pos_ != t_.size()) return fail("text after the value"), std::unexpected(error_);
    return v;
  }

 private:
  std::string_view t_;
  std::size_t pos_ = 0;
  std::string error_;

  // Works out the position by rescanning from the start, a cost paid only on failure. Returning
  // false lets callers write "return fail(...)"; the cursor should stand at the offending place.
  bool fail(std::string_view what) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < pos_ && i < t_.size(); ++i) {
      if (t_[i] == '\n') {
        ++line, col = 1;
      } else if ((static_cast<unsigned char>(t_[i]) & 0xC0) != 0x80) {
        ++col;
      }
    }
    error_ = "line " + std::to_string(line) + ", column " + std::to_string(col) + ": " +
             std::string(what);
    return false;
  }
  void space() {
    while (pos_ < t_.size() &&
           (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\n' || t_[pos_] == '\r'))
      ++pos_;
  }
  // Does not look past the word: in "nullx" the "x" is left for the caller to reject.
  bool literal(std::string_view word) {
    if (t_.substr(pos_, word.size()) != word) return fail("unexpected character");
    pos_ += word.size();
    return true;
  }

  // Expects a fresh Value, as lists are appended to and "false" sets the kind alone. The depth
  // limit bounds the recursion, so deeply nested input ends in an error rather than exhausting the
  // call stack.
  bool value(Value& out, int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
    space();
    if (pos_ >= t_.size()) return fail("unexpected end of text");
    const char c = t_[pos_];
    switch (c) {
      case 'n':
        out.kind = Value::Kind::Null;
        return literal("null");
      case 't':
        out.kind = Value::Kind::Bool, out.boolean = true;
        return literal("true");
      case 'f':
        out.kind = Value::Kind::Bool;
        return literal("false");
      case '"':
        out.kind = Value::Kind::String;
        return string(out.text);
      case '[': {
        out.kind = Value::Kind::Array;
        ++pos_;
        space();
        // The empty array is settled before the loop, so after a comma a value is required and
        // "[1,]" fails.
        if (pos_ < t_.size() && t_[pos_] == ']') return ++pos_, true;
        for (;;) {
          out.items.emplace_back();
          if (!value(out.items.back(), depth + 1)) return false;
          space();
          if (pos_ < t_.size() && t_[pos_] == ',') {
            ++pos_;
            continue;
          }
          if (pos_ < t_.size() && t_[pos_] == ']') return ++pos_, true;
          return fail("expected `,` or `]`");
        }
      }
      case '{': {
        out.kind = Value::Kind::Object;
        ++pos_;
        space();
        if (pos_ < t_.size() && t_[pos_] == '}') return ++pos_, true;
        for (;;) {
          space();
          if (pos_ >= t_.size() || t_[pos_] != '"') return fail("expected a key");
          std::string key;
          if (!string(key)) return false;
          space();
          if (pos_ >= t_.size() || t_[pos_] != ':') return fail("expected `:`");
          ++pos_;
          // Duplicate keys are all kept, in source order. The value is then parsed in place inside
          // the new member.
          out.members.emplace_back(std::move(key), Value{});
          if (!value(out.members.back().second, depth + 1)) return false;
          space();
          if (pos_ < t_.size() && t_[pos_] == ',') {
            ++pos_;
            continue;
          }
          if (pos_ < t_.size() && t_[pos_] == '}') return ++pos_, true;
          return fail("expected `,` or `}`");
        }
      }
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number(out);
        return fail("unexpected character");
    }
  }

  // Checks the form but converts nothing, so no digits are lost and size is no limit. A sign,
  // point or exponent needs digits after it: "-", "1." and "1e+" are refused.
  bool number(Value& out) {
    out.kind = Value::Kind::Number;
    const std::size_t start = pos_;
    if (t_[pos_] == '-') ++pos_;
    const auto digits = [&] {
      const std::size_t s = pos_;
      while (pos_ < t_.size() && t_[pos_] >= '0' && t_[pos_] <= '9') ++pos_;
      return pos_ > s;
    };
    if (!digits()) return fail("bad number");
    if (pos_ < t_.size() && t_[pos_] == '.') {
      ++pos_;
      if (!digits()) return fail("bad number");
    }
    if (pos_ < t_.size() && (t_[pos_] == 'e' || t_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < t_.size() && (t_[pos_] == '+' || t_[pos_] == '-')) ++pos_;
      if (!digits()) return fail("bad number");
    }
    out.text.assign(t_.substr(start, pos_ - start));
    return true;
  }

  bool hex4(char32_t& out) {
    // Checking all four characters up front lets the loop read without further bounds tests.
    if (pos_ + 4 > t_.size()) return fail("bad escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = t_[pos_++];
      out <<= 4;
      if (h >= '0' && h <= '9')
        out |= static_cast<char32_t>(h - '0');
      else if (h >= 'a' && h <= 'f')
        out |= static_cast<char32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        out |= static_cast<char32_t>(h - 'A' + 10);
      else
        return fail("bad escape");
    }
    return true;
  }

  // Called with the cursor on the opening quote; appends to out and stops after the closing quote.
  bool string(std::string& out) {
    ++pos_;  // the opening quote
    for (;;) {
      if (pos_ >= t_.size()) return fail("unterminated string");
      // Unsigned, or bytes from 0x80 up could be negative and be mistaken for control characters.
      const unsigned char c = static_cast<unsigned char>(t_[pos_]);
      if (c == '"') return ++pos_, true;
      if (c < 0x20) return fail("control character in string");
      if (c == '\\') {
        ++pos_;
        if (pos_ >= t_.size()) return fail("unterminated string");
        const char e = t_[pos_++];
        switch (e) {
          case '"':
            out += '"';
            break;
          case '\\':
            out += '\\';
            break;
          case '/':
            out += '/';
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u': {
            char32_t cp = 0;
            if (!hex4(cp)) return false;
            if (cp >= 0xD800 && cp < 0xDC00 && t_.substr(pos_, 2) == "\\u") {
              const std::size_t save = pos_;
              pos_ += 2;
              char32_t lo = 0;
              if (!hex4(lo)) return false;
              if (lo >= 0xDC00 && lo < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
              } else {
                pos_ = save;
                cp = utils::kReplacement;
              }
            } else if (cp >= 0xD800 && cp < 0xE000) {
              // A surrogate on its own has no valid UTF-8 form.
              cp = utils::kReplacement;
            }
            utils::append_utf8(out, cp);
            break;
          }
          default:
            // Steps back so that the reported column is that of the unknown escape letter.
            --pos_;
            return fail("bad escape");
        }
        continue;
      }
      // Decodes one character to validate it, then copies its bytes unchanged.
      const auto d = utils::decode_utf8(t_, pos_);
      if (!d.valid) return fail("invalid UTF-8");
      out.append(t_.substr(pos_, d.length));
      pos_ += d.length;
    }
  }
};

}  // namespace

std::expected<Value, std::string> parse(std::string_view text) { return Reader(text).document(); }

}  // namespace morvane::csl::json

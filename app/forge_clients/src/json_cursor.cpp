#include "quarnel/app/json_cursor.hpp"

#include <cstring>
#include <limits>

namespace quarnel::app::forge_clients {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void put_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The length of the well-formed UTF-8 sequence at `p`, 0 when there is none.
std::size_t utf8_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  std::size_t n;
  std::uint32_t min;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, min = 0x10000;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < n) return 0;
  std::uint32_t cp = c & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

JsonCursor::Type JsonCursor::peek() {
  if (failed_) return Type::bad;
  space();
  if (p_ == end_) return Type::end;
  switch (*p_) {
    case '{':
      return Type::object;
    case '[':
      return Type::array;
    case '"':
      return Type::string;
    case 't':
    case 'f':
      return Type::boolean;
    case 'n':
      return Type::null;
    default:
      if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return Type::number;
      return Type::bad;
  }
}

bool JsonCursor::literal(std::string_view word) {
  if (static_cast<std::size_t>(end_ - p_) < word.size() ||
      std::memcmp(p_, word.data(), word.size()) != 0)
    return fail();
  p_ += word.size();
  return true;
}

bool JsonCursor::begin_object() {
  if (peek() != Type::object) return fail();
  ++p_;
  return true;
}

bool JsonCursor::next_key(bool& first, std::string_view& key) {
  if (failed_) return false;
  space();
  if (p_ == end_) return fail();
  if (*p_ == '}') {
    ++p_;
    return false;
  }
  if (!first) {
    if (*p_ != ',') return fail();
    ++p_;
    space();
  }
  first = false;
  if (p_ == end_ || *p_ != '"') return fail();
  // Keys without escapes are read in place.
  const char* start = p_ + 1;
  const char* q = start;
  while (q < end_ && *q != '"' && *q != '\\' && static_cast<unsigned char>(*q) >= 0x20 &&
         static_cast<unsigned char>(*q) < 0x80)
    ++q;
  if (q < end_ && *q == '"') {
    key = std::string_view(start, static_cast<std::size_t>(q - start));
    p_ = q + 1;
  } else {
    key_.clear();
    if (!scan_string(&key_)) return false;
    key = key_;
  }
  space();
  if (p_ == end_ || *p_ != ':') return fail();
  ++p_;
  return true;
}

bool JsonCursor::begin_array() {
  if (peek() != Type::array) return fail();
  ++p_;
  return true;
}

bool JsonCursor::next_item(bool& first) {
  if (failed_) return false;
  space();
  if (p_ == end_) return fail();
  if (*p_ == ']') {
    ++p_;
    return false;
  }
  if (!first) {
    if (*p_ != ',') return fail();
    ++p_;
  }
  first = false;
  return true;
}

bool JsonCursor::scan_string(std::string* out) {
  // At the opening quote.
  ++p_;
  while (true) {
    const char* run = p_;
    while (p_ < end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20 &&
           static_cast<unsigned char>(*p_) < 0x80)
      ++p_;
    if (out) out->append(run, static_cast<std::size_t>(p_ - run));
    if (p_ == end_) return fail();
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c < 0x20) return fail();
    if (c >= 0x80) {
      const std::size_t n = utf8_length(reinterpret_cast<const unsigned char*>(p_),
                                        reinterpret_cast<const unsigned char*>(end_));
      if (n == 0) return fail();
      if (out) out->append(p_, n);
      p_ += n;
      continue;
    }
    // An escape.
    if (end_ - p_ < 2) return fail();
    const char e = p_[1];
    p_ += 2;
    char plain = 0;
    switch (e) {
      case '"':
        plain = '"';
        break;
      case '\\':
        plain = '\\';
        break;
      case '/':
        plain = '/';
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u':
        break;
      default:
        return fail();
    }
    if (e != 'u') {
      if (out) *out += plain;
      continue;
    }
    auto four = [this](std::uint32_t& v) {
      if (end_ - p_ < 4) return false;
      v = 0;
      for (int i = 0; i < 4; ++i) {
        const int d = hex_digit(p_[i]);
        if (d < 0) return false;
        v = (v << 4) | static_cast<std::uint32_t>(d);
      }
      p_ += 4;
      return true;
    };
    std::uint32_t cp;
    if (!four(cp)) return fail();
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail();
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      std::uint32_t low;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return fail();
      p_ += 2;
      if (!four(low) || low < 0xDC00 || low > 0xDFFF) return fail();
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    if (out) put_utf8(*out, cp);
  }
}

bool JsonCursor::string(std::string& out) {
  if (peek() != Type::string) return fail();
  out.clear();
  return scan_string(&out);
}

bool JsonCursor::scan_number() {
  if (p_ < end_ && *p_ == '-') ++p_;
  if (p_ == end_) return fail();
  if (*p_ == '0') {
    ++p_;
  } else if (*p_ >= '1' && *p_ <= '9') {
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
  } else {
    return fail();
  }
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return fail();
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return fail();
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
  }
  return true;
}

bool JsonCursor::integer(std::int64_t& out) {
  if (peek() != Type::number) return fail();
  const char* start = p_;
  if (!scan_number()) return false;
  std::string_view text(start, static_cast<std::size_t>(p_ - start));
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.find_first_not_of("0123456789") != std::string_view::npos) return fail();
  std::uint64_t v = 0;
  const std::uint64_t cap = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  for (const char c : text) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (v > (cap - d) / 10) return fail();
    v = v * 10 + d;
  }
  out = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
  return true;
}

bool JsonCursor::boolean(bool& out) {
  if (peek() != Type::boolean) return fail();
  out = *p_ == 't';
  return literal(out ? "true" : "false");
}

bool JsonCursor::null() {
  if (peek() != Type::null) return false;
  return literal("null");
}

bool JsonCursor::skip() {
  // Containers are counted on a stack of their opening brackets, never recursed into.
  std::string open;
  bool first = true;
  do {
    if (!open.empty()) {
      // Inside a container: the next member or element, or its end.
      space();
      if (p_ == end_) return fail();
      const char close = open.back() == '{' ? '}' : ']';
      if (*p_ == close) {
        ++p_;
        open.pop_back();
        first = false;
        continue;
      }
      if (!first) {
        if (*p_ != ',') return fail();
        ++p_;
        space();
      }
      first = false;
      if (open.back() == '{') {
        if (p_ == end_ || *p_ != '"' || !scan_string(nullptr)) return fail();
        space();
        if (p_ == end_ || *p_ != ':') return fail();
        ++p_;
      }
    }
    switch (peek()) {
      case Type::object:
      case Type::array:
        if (open.size() + 1 > max_depth_) return fail();
        open += *p_++;
        first = true;
        break;
      case Type::string:
        if (!scan_string(nullptr)) return false;
        break;
      case Type::number:
        if (!scan_number()) return false;
        break;
      case Type::boolean:
        if (!literal(*p_ == 't' ? "true" : "false")) return false;
        break;
      case Type::null:
        if (!literal("null")) return false;
        break;
      default:
        return fail();
    }
  } while (!open.empty());
  return !failed_;
}

bool JsonCursor::at_end() { return peek() == Type::end; }

bool read_optional(JsonCursor& in, std::optional<std::string>& out) {
  if (in.null()) {
    out.reset();
    return true;
  }
  out.emplace();
  return in.string(*out);
}

bool read_optional(JsonCursor& in, std::optional<std::int64_t>& out) {
  if (in.null()) {
    out.reset();
    return true;
  }
  out.emplace();
  return in.integer(*out);
}

bool read_optional(JsonCursor& in, std::optional<bool>& out) {
  if (in.null()) {
    out.reset();
    return true;
  }
  out.emplace();
  return in.boolean(*out);
}

}  // namespace quarnel::app::forge_clients

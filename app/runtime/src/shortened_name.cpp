#include "quarnel/app/shortened_name.hpp"

namespace quarnel::app::runtime {

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte offset after the first `count` characters of `s` (its size when it has fewer).
std::size_t after_chars(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < s.size(); ++n) {
    ++i;
    // At most three continuation bytes belong to a character; more stand alone.
    for (int k = 0; k < 3 && i < s.size() && continuation(s[i]); ++k) ++i;
  }
  return i;
}

// The byte offset where the last `count` characters of `s` begin (0 when it has fewer).
std::size_t before_chars(std::string_view s, std::size_t count) {
  std::size_t i = s.size();
  for (std::size_t n = 0; n < count && i > 0; ++n) {
    --i;
    for (int k = 0; k < 3 && i > 0 && continuation(s[i]); ++k) --i;
  }
  return i;
}

}  // namespace

bool name_is_shortened(std::string_view name, std::size_t limit) {
  // Only the first limit + 1 characters are counted.
  return after_chars(name, limit) < name.size();
}

std::string shortened_name(std::string_view name, std::size_t limit) {
  if (!name_is_shortened(name, limit)) return std::string(name);
  if (limit < 2) return limit == 1 ? std::string("\u2026") : std::string();
  const std::size_t keep = limit - 1;
  const std::size_t head = after_chars(name, (keep + 1) / 2);
  const std::size_t tail = before_chars(name.substr(head), keep / 2) + head;
  std::string out;
  out.reserve(head + 3 + (name.size() - tail));
  out.append(name.substr(0, head));
  out.append("\u2026");
  out.append(name.substr(tail));
  return out;
}

}  // namespace quarnel::app::runtime

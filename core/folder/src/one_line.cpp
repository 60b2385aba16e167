#include <cstring>

#include "quarnel/folder/one_line.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::folder {

namespace {

// Whether `text` is one line already: ASCII, no white space but single spaces between
// words. Most texts of a document are, and are then copied whole. The loops have no
// branches and no carried state, so the compiler runs them many bytes at a time.
bool already_one_line(std::string_view text) {
  if (text.empty() || text.front() == ' ' || text.back() == ' ') return text.empty();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  unsigned char bad = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const unsigned char control =
        static_cast<unsigned char>(p[k] - 0x09);  // tab to CR become 0 to 4
    bad |= static_cast<unsigned char>((p[k] >= 0x80) | (control < 5));
  }
  for (std::size_t k = 0; k + 1 < n; ++k)
    bad |= static_cast<unsigned char>((p[k] == ' ') & (p[k + 1] == ' '));
  return bad == 0;
}

}  // namespace

std::size_t append_one_line(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  if (already_one_line(text)) {
    out += text;
    return text.size();
  }
  // Every space written stands for at least one byte of white space read, so the result
  // is never longer than the text.
  out.resize_and_overwrite(start + text.size(), [&](char* buffer, std::size_t) {
    char* w = buffer + start;
    bool space = false;  // white space seen since the last word
    bool word = false;   // a word written already
    std::size_t pos = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    while (pos < text.size()) {
      // A run of ASCII bytes that are not white space is copied whole; only the bytes
      // that end it are looked at one by one.
      std::size_t run = pos;
      while (run < text.size() && bytes[run] < 0x80 && bytes[run] != ' ' &&
             static_cast<unsigned char>(bytes[run] - 0x09) >= 5)
        ++run;
      if (run > pos) {
        if (space) {
          *w++ = ' ';
          space = false;
        }
        std::memcpy(w, text.data() + pos, run - pos);
        w += run - pos;
        word = true;
        pos = run;
        continue;
      }
      const std::size_t n = quarnel::util::text::white_space_at(text, pos);
      if (n > 0) {
        space = word;
        pos += n;
        continue;
      }
      if (space) {
        *w++ = ' ';
        space = false;
      }
      *w++ = text[pos];
      word = true;
      ++pos;
    }
    return static_cast<std::size_t>(w - buffer);
  });
  return out.size() - start;
}

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_one_line(out, text);
  return out;
}

}  // namespace quarnel::folder

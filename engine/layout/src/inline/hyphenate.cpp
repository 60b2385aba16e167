#include <hyphen.h>
#include <unicode/uchar.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <span>

#include "morvane/layout/lines.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::layout::par::hyphenation {

// The English patterns, embedded when the program is built.
std::span<const unsigned char> english_patterns();

namespace {

struct Dictionary {
  HyphenDict* dict = nullptr;
  int left_min = 2, right_min = 3;
};

// Loaded once from the embedded bytes, shared read-only by every thread, never freed.
const Dictionary& english() {
  static const Dictionary d = [] {
    Dictionary out;
    const auto bytes = english_patterns();
    if (bytes.empty()) return out;
    FILE* f = fmemopen(const_cast<unsigned char*>(bytes.data()), bytes.size(), "r");
    if (f == nullptr) return out;
    out.dict = hnj_hyphen_load_file(f);
    std::fclose(f);
    if (out.dict != nullptr) {
      if (out.dict->lhmin > 0) out.left_min = out.dict->lhmin;
      if (out.dict->rhmin > 0) out.right_min = out.dict->rhmin;
    }
    return out;
  }();
  return d;
}

const Dictionary* dictionary_for(library::text::Lang lang) {
  if (lang.as_str() != "en") return nullptr;
  const Dictionary& d = english();
  return d.dict != nullptr ? &d : nullptr;
}

}  // namespace

bool supported(library::text::Lang lang) { return dictionary_for(lang) != nullptr; }

void syllable_breaks(library::text::Lang lang, std::string_view word,
                     std::vector<std::size_t>& out) {
  out.clear();
  const Dictionary* d = dictionary_for(lang);
  if (d == nullptr || word.empty()) return;
  // The patterns are lower case; a letter whose lower case is longer or shorter in UTF-8
  // would shift every offset, so such a word is left whole.
  thread_local std::string lower;
  thread_local std::vector<std::size_t> starts;  // byte offset of each character
  lower.clear();
  starts.clear();
  for (std::size_t at = 0; at < word.size();) {
    const auto dec = utils::decode_utf8(word, at);
    const char32_t lc = static_cast<char32_t>(u_tolower(static_cast<UChar32>(dec.scalar)));
    const std::size_t before = lower.size();
    utils::append_utf8(lower, lc);
    if (lower.size() - before != dec.length) return;
    starts.push_back(at);
    at += dec.length;
  }
  const std::size_t chars = starts.size();
  if (chars < static_cast<std::size_t>(d->left_min + d->right_min)) return;
  thread_local std::vector<char> marks;
  marks.assign(lower.size() + 5, 0);
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  hnj_hyphen_hyphenate2(d->dict, lower.data(), static_cast<int>(lower.size()), marks.data(),
                        nullptr, &rep, &pos, &cut);
  if (rep != nullptr) {
    for (std::size_t i = 0; i < lower.size(); ++i) std::free(rep[i]);
    std::free(rep);
  }
  std::free(pos);
  std::free(cut);
  // A mark on a character's last byte allows a break after it.
  for (std::size_t ci = 0; ci + 1 < chars; ++ci) {
    const std::size_t last_byte = starts[ci + 1] - 1;
    if ((marks[last_byte] & 1) == 0) continue;
    const std::size_t before = ci + 1, after = chars - before;
    if (before < static_cast<std::size_t>(d->left_min) ||
        after < static_cast<std::size_t>(d->right_min))
      continue;
    out.push_back(starts[ci + 1]);
  }
}

}  // namespace morvane::layout::par::hyphenation

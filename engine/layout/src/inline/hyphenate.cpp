#include <hyphen.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "hyphenation_data.hpp"
#include "morvane/layout/lines.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::layout::par::hyphenation {

namespace {

struct Dictionary {
  HyphenDict* dict = nullptr;
  int left_min = 2, right_min = 3;
};

// One per built-in pattern file entry; a language is read the first time a word of it
// is hyphenated, then shared read-only by every thread and never freed.
struct Slot {
  std::once_flag once;
  Dictionary d;
};

std::span<Slot> slots() {
  // Never destroyed, like the dictionaries they hold: a thread may still hyphenate while
  // the process exits.
  static Slot* const all = new Slot[embedded_patterns().size()];
  return {all, embedded_patterns().size()};
}

Dictionary load(const EmbeddedPatterns& e) {
  Dictionary out;
  std::vector<unsigned char> bytes(e.size);
  uLongf size = static_cast<uLongf>(bytes.size());
  if (uncompress(bytes.data(), &size, e.packed.data(), static_cast<uLong>(e.packed.size())) !=
          Z_OK ||
      size != bytes.size())
    return out;
  FILE* f = fmemopen(bytes.data(), bytes.size(), "r");
  if (f == nullptr) return out;
  out.dict = hnj_hyphen_load_file(f);
  std::fclose(f);
  if (out.dict != nullptr) {
    if (out.dict->lhmin > 0) out.left_min = out.dict->lhmin;
    if (out.dict->rhmin > 0) out.right_min = out.dict->rhmin;
  }
  return out;
}

// The writing script of a word's first letter with a script of its own.
std::string_view word_script(std::string_view word) {
  for (std::size_t at = 0; at < word.size();) {
    const auto dec = utils::decode_utf8(word, at);
    UErrorCode err = U_ZERO_ERROR;
    const UScriptCode s = uscript_getScript(static_cast<UChar32>(dec.scalar), &err);
    if (U_SUCCESS(err) && s != USCRIPT_COMMON && s != USCRIPT_INHERITED)
      return uscript_getShortName(s);
    at += dec.length;
  }
  return {};
}

// The table rows of a language: one, or one per script.
std::span<const EmbeddedPatterns> rows_for(std::string_view code) {
  const auto table = embedded_patterns();
  const auto from =
      std::lower_bound(table.begin(), table.end(), code,
                       [](const EmbeddedPatterns& e, std::string_view c) { return e.code < c; });
  auto to = from;
  while (to != table.end() && to->code == code) ++to;
  return {from, to};
}

const Dictionary* dictionary_for(library::text::Lang lang, std::string_view word) {
  const auto rows = rows_for(lang.as_str());
  if (rows.empty()) return nullptr;
  const EmbeddedPatterns* row = &rows.front();
  if (rows.size() > 1) {
    const std::string_view script = word_script(word);
    for (const EmbeddedPatterns& r : rows)
      if (r.script == script) row = &r;
  }
  Slot& slot = slots()[static_cast<std::size_t>(row - embedded_patterns().data())];
  std::call_once(slot.once, [&] { slot.d = load(*row); });
  return slot.d.dict != nullptr ? &slot.d : nullptr;
}

}  // namespace

bool supported(library::text::Lang lang) { return !rows_for(lang.as_str()).empty(); }

void syllable_breaks(library::text::Lang lang, std::string_view word,
                     std::vector<std::size_t>& out) {
  out.clear();
  if (word.empty()) return;
  const Dictionary* d = dictionary_for(lang, word);
  if (d == nullptr) return;
  // The patterns are lower case. The library marks characters, so a letter whose lower
  // case is longer or shorter in UTF-8 shifts nothing.
  thread_local std::string lower;
  thread_local std::vector<std::size_t> starts;  // byte offset of each character
  lower.clear();
  starts.clear();
  for (std::size_t at = 0; at < word.size();) {
    const auto dec = utils::decode_utf8(word, at);
    const char32_t lc = static_cast<char32_t>(u_tolower(static_cast<UChar32>(dec.scalar)));
    utils::append_utf8(lower, lc);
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
  // Every built-in pattern file is UTF-8, for which the library marks characters, not
  // bytes: an odd mark on a character allows a break after it.
  for (std::size_t ci = 0; ci + 1 < chars; ++ci) {
    if ((marks[ci] & 1) == 0) continue;
    const std::size_t before = ci + 1, after = chars - before;
    if (before < static_cast<std::size_t>(d->left_min) ||
        after < static_cast<std::size_t>(d->right_min))
      continue;
    out.push_back(starts[ci + 1]);
  }
}

}  // namespace morvane::layout::par::hyphenation

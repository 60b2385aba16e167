/*
 * Converts strings to 64-bit ids and back. Interning tries three forms in turn: characters packed
 * into the id itself, a position in a fixed table, and an entry in a process-wide interner behind
 * a shared mutex. Resolving tells these forms apart from the id alone, so it takes the lock just
 * for ids above the fixed table.
 */
#include "morvane/utils/pico.hpp"

#include "morvane/utils/display.hpp"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <ostream>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace morvane::utils {
namespace {

constexpr std::uint64_t kFirstInterned = PicoStr::kBuiltinCount + 1;

// Created on first use, only growing, never freed: resolved texts borrow from it.
struct Interner {
  std::shared_mutex lock;
  std::unordered_map<std::string_view, std::uint64_t> map;
  std::deque<std::string> storage;  // a deque never moves its elements
  // Position i holds the text of id kFirstInterned + i, so entries must keep their places.
  std::vector<std::string_view> list;
};

Interner& interner() {
  static Interner* table = new Interner();  // lives until the process ends
  return *table;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const ResolvedPicoStr& text) {
  return os << text.view();
}

PicoStr PicoStr::intern(std::string_view text) {
  if (const auto v = encode_inline(text)) return PicoStr(v);
  if (const auto k = find_builtin(text)) return PicoStr(k);
  Interner& t = interner();
  // One exclusive lock spans the lookup and the insertion; otherwise two threads with the same new
  // text could get different ids.
  std::unique_lock guard(t.lock);
  if (auto it = t.map.find(text); it != t.map.end()) return PicoStr(it->second);
  // The list and the map must view this stored copy, because the caller's text may be gone after
  // the call.
  const std::string_view stored = t.storage.emplace_back(text);
  const std::uint64_t id = kFirstInterned + t.list.size();
  t.list.push_back(stored);
  t.map.emplace(stored, id);
  return PicoStr(id);
}

ResolvedPicoStr PicoStr::resolve() const {
  ResolvedPicoStr out;
  if (raw_ == 0 || (raw_ & kInlineBit) != 0) {
    static constexpr char kChars[32] = {0,   'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
                                        'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u',
                                        'v', 'w', 'x', 'y', 'z', '-', '1', '2', '3', '4'};
    // Five bits per character, the first one lowest: 0x22 gives 2 for 'b', then 1 for 'a'. A raw
    // value of 0 yields the empty text.
    std::uint64_t bits = raw_ & ((std::uint64_t{1} << 60) - 1);
    while (bits != 0 && out.len_ < 12) {
      out.buf_[out.len_++] = kChars[bits & 31];
      bits >>= 5;
    }
    return out;
  }
  if (raw_ <= kBuiltinCount) {
    const std::string_view s = pico_detail::kBuiltin[raw_ - 1];
    out.static_ = s.data();
    out.len_ = s.size();
    return out;
  }
  Interner& t = interner();
  std::shared_lock guard(t.lock);
  const std::uint64_t index = raw_ - kFirstInterned;
  // An id that was never handed out resolves to the empty text.
  if (index >= t.list.size()) return out;
  out.static_ = t.list[index].data();
  out.len_ = t.list[index].size();
  return out;
}

std::string PicoStr::debug() const { return display::quoted(resolve().view()); }

std::string PicoStr::constant_failure(std::string_view text) {
  if (encode_inline(text) != 0 || find_builtin(text) != 0) return {};
  const char* reason = text.size() > 12
                           ? "the maximum auto-internible string length is 12"
                           : "can only auto-intern the chars 'a'-'z', '1'-'4', and '-'";
  std::string message = "failed to compile-time intern string \"";
  message += text;
  message += "\". ";
  message += reason;
  message += ". you can add an exception to engine/utils/src/pico.cpp to intern longer strings.";
  if (message.size() > 512) message.resize(512);
  return message;
}

}  // namespace morvane::utils

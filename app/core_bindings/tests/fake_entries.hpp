#pragma once
// A scripted stand-in for the core library's entries: it owns the buffers it hands out and
// counts every release, records the arguments it is sent, and answers each call with the
// status, error and result bytes a test sets.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core_bindings.hpp"

namespace fake {

namespace b = quarnel::app::bindings;
using b::Bytes;

struct State {
  std::mutex mutex;
  std::set<std::uint8_t*> live;  // buffers handed out and not yet released
  int foreign_frees = 0;         // releases of buffers this fake never handed out
  std::uint32_t contract = 30;
  std::atomic<int> contract_calls{0};
  std::atomic<int> checksum_calls{0};
  std::size_t wrong_checksum = static_cast<std::size_t>(-1);
  bool trace_checksums = false;  // writes "#<index> " to stderr per checksum call

  std::int8_t code = 0;
  Bytes error;                       // errorBuf's bytes for codes other than 0
  Bytes result;                      // the result buffer's bytes
  bool result_with_failure = false;  // hand out the result even when the code is not 0
  std::uint64_t value = 0;           // scalar results
  std::vector<Bytes> args;           // the argument buffers of the last call, in order
  std::atomic<int> entry_calls{0};
  std::atomic<int> clones{0};
  std::atomic<int> frees{0};
  std::atomic<int> consumed{0};  // references consumed by method entries
};

inline State& state() {
  static State s;
  return s;
}

inline CoreBuffer hand_out(const Bytes& bytes) {
  auto* p = static_cast<std::uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  std::lock_guard lock(state().mutex);
  state().live.insert(p);
  return CoreBuffer{bytes.size(), bytes.size(), p};
}

inline void free_buffer(CoreBuffer buf, CoreCallStatus*) {
  std::lock_guard lock(state().mutex);
  if (state().live.erase(buf.data) == 0) {
    ++state().foreign_frees;
    return;
  }
  std::free(buf.data);
}

inline CoreBuffer from_bytes(CallerBytes bytes, CoreCallStatus*) {
  return hand_out(Bytes(bytes.data, bytes.data + bytes.len));
}

// The core consumes every argument buffer.
inline void take(CoreBuffer buf) {
  {
    std::lock_guard lock(state().mutex);
    state().args.emplace_back(buf.data, buf.data + buf.len);
  }
  free_buffer(buf, nullptr);
}

inline void answer_status(CoreCallStatus* st) {
  ++state().entry_calls;
  st->code = state().code;
  if (state().code != 0) st->errorBuf = hand_out(state().error);
}

inline CoreBuffer answer_buffer(CoreCallStatus* st) {
  answer_status(st);
  if (st->code != 0 && !state().result_with_failure) return CoreBuffer{0, 0, nullptr};
  return hand_out(state().result);
}

template <class R>
R answer_value(CoreCallStatus* st) {
  answer_status(st);
  return st->code == 0 ? static_cast<R>(state().value) : R{};
}

template <std::size_t I>
std::uint16_t checksum_entry() {
  ++state().checksum_calls;
  if (state().trace_checksums) std::fprintf(stderr, "#%zu ", I);
  const std::uint16_t good = quarnel::app::bindings::check_table.checksums[I];
  return I == state().wrong_checksum ? static_cast<std::uint16_t>(good + 1) : good;
}

template <std::size_t... I>
void fill_checksums(quarnel::app::bindings::EntryTable& t, std::index_sequence<I...>) {
  ((t.checksums[I] = &checksum_entry<I>), ...);
}

// A table whose frame and checksums are the fake's and whose operations are all absent;
// tests fill in the entries they script.
inline quarnel::app::bindings::EntryTable table() {
  quarnel::app::bindings::EntryTable t{};
  t.frame.contract_version = [] {
    ++state().contract_calls;
    return state().contract;
  };
  t.frame.buffer_from_bytes = &from_bytes;
  t.frame.buffer_free = &free_buffer;
  fill_checksums(t, std::make_index_sequence<quarnel::app::bindings::checksum_count>{});
  t.clone_readinghistory = [](std::uint64_t h, CoreCallStatus*) {
    ++state().clones;
    return h;
  };
  t.free_readinghistory = [](std::uint64_t, CoreCallStatus*) { ++state().frees; };
  t.clone_workspace = t.clone_readinghistory;
  t.free_workspace = t.free_readinghistory;
  return t;
}

inline std::size_t live_buffers() {
  std::lock_guard lock(state().mutex);
  return state().live.size();
}

template <class T>
Bytes encoded(const T& v) {
  b::Writer w;
  b::Codec<T>::write(w, v);
  return w.data();
}

}  // namespace fake

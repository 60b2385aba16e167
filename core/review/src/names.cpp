// Names a note carries: uid, legacy name, identity, other names.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>

#include "quarnel/review/model.hpp"
#include "quarnel/util/siphash.hpp"
#include "text.hpp"

namespace quarnel::review {
namespace {

// Shared by all threads. Relaxed order is enough, as only the distinctness of the counts matters,
// not their order relative to other memory.
std::atomic<std::uint64_t> g_uid_counter{0};

// Every thread draws its own keys.
struct Keys {
  util::siphash::Keys keys = util::siphash::random_keys();
};

// Writes the lowest byte first, the same on every machine: 0x0102 in 4 bytes becomes 02 01 00 00.
void put_le(std::string& out, detail::u128 v, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<char>(static_cast<unsigned char>(v & 0xFF)));
    v >>= 8;
  }
}

}  // namespace

std::string new_uid() {
  thread_local Keys keys;
  // Every hasher gets its own keys, so no two uids of one process share them.
  const std::uint64_t k0 = keys.keys.k0++;
  timespec ts{};
  // Stays 0 if the clock fails; the stepped key and the counter still vary the hash input.
  detail::u128 nanos = 0;
  if (clock_gettime(CLOCK_REALTIME, &ts) == 0 && ts.tv_sec >= 0)
    nanos =
        static_cast<detail::u128>(ts.tv_sec) * 1'000'000'000u + static_cast<unsigned>(ts.tv_nsec);
  const std::uint64_t count = g_uid_counter.fetch_add(1, std::memory_order_relaxed);
  std::string message;
  // 16 bytes of time, 8 of count and 4 of process id.
  message.reserve(28);
  put_le(message, nanos, 16);
  put_le(message, count, 8);
  put_le(message, static_cast<std::uint32_t>(getpid()), 4);
  return detail::hex16(util::siphash::hash13(k0, keys.keys.k1, message));
}

// Depends on id, created_at and quote, so changing one of them changes the name; id a3 created at
// 500 starts with "legacy:a3:500:".
std::string legacy_name(const Annotation& note) {
  return "legacy:" + note.id + ":" + std::to_string(note.created_at) + ":" +
         detail::hex16(detail::fnv1a64(note.quote));
}

std::string identity(const Annotation& note) {
  return note.uid.empty() ? legacy_name(note) : note.uid;
}

// Sorted and free of duplicates. Without a uid the legacy name is the identity itself and is
// therefore left out.
std::vector<std::string> other_names(const Annotation& note) {
  const std::string id = identity(note);
  std::vector<std::string> out;
  out.reserve(note.aka.size() + 1);
  auto consider = [&](const std::string& n) {
    if (!n.empty() && n != id) out.push_back(n);
  };
  consider(legacy_name(note));
  for (const auto& a : note.aka) consider(a);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace quarnel::review

/*
 * Provides fake tracked inputs together with the surfaces that let recorders name, replay or
 * repeat the calls made on them. The helper functions at the end ask or push through a handle,
 * which runs the call and records it if the handle has a recorder. Replay goes through the same
 * member functions as the first question, so `asked` counts validation as well as body runs.
 */
#pragma once
// Small tracked inputs for the tests: a world whose answers a test can change and that
// counts how often it is asked, a route chain, and a sink that keeps its pushes.

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "morvane/memo/tracked.hpp"

namespace morvane::memo::testing {

struct FakeWorld {
  std::map<int, int> files;
  int today = 0;
  // Atomic because threads may ask one world at once, and mutable because the questions are const.
  mutable std::atomic<int> asked{0};

  int file(int id) const {
    asked.fetch_add(1, std::memory_order_relaxed);
    auto it = files.find(id);
    // A missing file is an answer too, so removing or adding an asked file changes the recorded
    // hash.
    return it == files.end() ? -1 : it->second;
  }
  int date() const {
    asked.fetch_add(1, std::memory_order_relaxed);
    return today;
  }
};

struct FakeRoute {
  // The handle only points at the outer route, which must outlive this one.
  std::optional<Tracked<FakeRoute>> outer;
  std::optional<int> id;
  std::size_t len = 0;

  // Both are defined at the end of the header, since their bodies need the surface, which in turn
  // needs this type.
  bool within(std::size_t depth) const;
  bool contains(int file) const;
};

struct Push {
  std::uint32_t kind = 0;
  std::string arg;
  friend bool operator==(const Push&, const Push&) = default;
};

struct FakeSink {
  std::vector<Push> pushes;
};

}  // namespace morvane::memo::testing

namespace morvane::memo {

template <>
struct Surface<testing::FakeWorld> {
  enum Kind : std::uint32_t { kFile = 0, kDate = 1 };
  struct Call {
    Kind kind;
    int id = 0;
    void hash(utils::StableHasher& h) const {
      // The kind keeps file 0 and the date apart, as both carry id 0.
      h.write_u32(kind);
      h.write_i32(id);
    }
  };
  static utils::Hash128 replay(const testing::FakeWorld& w, const Call& c) {
    return c.kind == kFile ? answer_hash(w.file(c.id)) : answer_hash(w.date());
  }
};

template <>
struct Surface<testing::FakeRoute> {
  enum Kind : std::uint32_t { kContains = 0, kWithin = 1 };
  struct Call {
    Kind kind;
    std::uint64_t arg = 0;
    void hash(utils::StableHasher& h) const {
      h.write_u32(kind);
      h.write_u64(arg);
    }
  };
  static utils::Hash128 replay(const testing::FakeRoute& r, const Call& c) {
    // A negative id survives the trip through the unsigned `arg`: -1 is stored as 2^64 - 1 and
    // cast back to -1.
    return c.kind == kContains ? answer_hash(r.contains(static_cast<int>(c.arg)))
                               : answer_hash(r.within(c.arg));
  }
};

template <>
struct Surface<testing::FakeSink> {
  using Call = testing::Push;
  // Runs for the original push and again on each cache hit, so a reused entry leaves the same
  // pushes in the caller's sink.
  static void apply(testing::FakeSink& s, const Call& c) { s.pushes.push_back(c); }
};

}  // namespace morvane::memo

namespace morvane::memo::testing {

inline int file(const Tracked<FakeWorld>& w, int id) {
  using S = Surface<FakeWorld>;
  return w.ask(S::Call{S::kFile, id}, [id](const FakeWorld& x) { return x.file(id); });
}
inline int date(const Tracked<FakeWorld>& w) {
  using S = Surface<FakeWorld>;
  return w.ask(S::Call{S::kDate, 0}, [](const FakeWorld& x) { return x.date(); });
}
inline bool within(const Tracked<FakeRoute>& r, std::size_t depth) {
  using S = Surface<FakeRoute>;
  return r.ask(S::Call{S::kWithin, depth}, [depth](const FakeRoute& x) { return x.within(depth); });
}
inline bool contains(const Tracked<FakeRoute>& r, int id) {
  using S = Surface<FakeRoute>;
  return r.ask(S::Call{S::kContains, static_cast<std::uint64_t>(id)},
               [id](const FakeRoute& x) { return x.contains(id); });
}
inline void push(TrackedMut<FakeSink>& s, std::uint32_t kind, std::string arg) {
  s.push(Push{kind, std::move(arg)});
}

// The route's own questions ask the outer route through its tracked handle, so a
// memoised caller records the outer answers it depended on.
inline bool FakeRoute::within(std::size_t depth) const {
  if (!outer) return true;
  // Checked first so that the subtraction below can't wrap. With len 2 here and len 3 in an outer
  // route that has its own outer, depth 5 passes on 3, then 0, and holds; depth 4 passes on 2 and
  // fails.
  if (depth < len) return false;
  return testing::within(*outer, depth - len);
}
inline bool FakeRoute::contains(int file) const {
  // An empty `id` equals no file, so such a route just defers to its outer one.
  if (id == file) return true;
  return outer ? testing::contains(*outer, file) : false;
}

}  // namespace morvane::memo::testing

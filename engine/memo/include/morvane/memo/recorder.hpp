#pragma once
// Where the calls made on a tracked input are written down while a memoised body runs.
// A read recorder can be shared by parallel tasks (page runs read the same world), so
// it takes a lock for each record.

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "morvane/memo/surface.hpp"

namespace morvane::memo {

struct HashKey {
  std::size_t operator()(utils::Hash128 h) const noexcept {
    return static_cast<std::size_t>(h.lo ^ (h.hi * 0x9e3779b97f4a7c15ULL));
  }
};

namespace detail {

// The hashes of the calls a recorder holds: the first few in place, then open addressing
// in one array, because a nested hit adds all of an entry's calls at once and a node per
// call would cost more than the call. Most memoised bodies ask each input once or twice,
// and their recorders then allocate nothing for the set.
class CallSet {
 public:
  // True when `h` was not yet in the set.
  bool insert(utils::Hash128 h) {
    if (h == utils::Hash128{}) {
      // The empty-slot marker stands for itself in a flag.
      return !std::exchange(has_zero_, true);
    }
    if (slots_.empty()) {
      for (std::size_t i = 0; i < size_; ++i)
        if (small_[i] == h) return false;
      if (size_ < kSmall) {
        small_[size_++] = h;
        return true;
      }
      spill(kSmall + 1);
    }
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    if (place(slots_, h)) {
      ++size_;
      return true;
    }
    return false;
  }
  // Room for `n` hashes in all without growing.
  void reserve(std::size_t n) {
    if (slots_.empty()) {
      if (n <= kSmall) return;
      spill(n);
      return;
    }
    std::size_t want = slots_.size();
    while (n * 4 > want * 3) want *= 2;
    if (want > slots_.size()) grow_to(want);
  }
  void clear() {
    slots_.clear();
    size_ = 0;
    has_zero_ = false;
  }

 private:
  static constexpr std::size_t kSmall = 4;

  static bool place(std::vector<utils::Hash128>& slots, utils::Hash128 h) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = HashKey{}(h)&mask;; i = (i + 1) & mask) {
      if (slots[i] == h) return false;
      if (slots[i] == utils::Hash128{}) {
        slots[i] = h;
        return true;
      }
    }
  }
  // Moves the hashes kept in place into a table with room for `n`.
  void spill(std::size_t n) {
    std::size_t want = 16;
    while (n * 4 > want * 3) want *= 2;
    slots_.assign(want, utils::Hash128{});
    for (std::size_t i = 0; i < size_; ++i) place(slots_, small_[i]);
  }
  void grow() { grow_to(slots_.size() * 2); }
  void grow_to(std::size_t slots) {
    std::vector<utils::Hash128> bigger(slots);
    for (const auto& h : slots_) {
      if (h != utils::Hash128{}) place(bigger, h);
    }
    slots_.swap(bigger);
  }

  std::array<utils::Hash128, kSmall> small_{};
  std::vector<utils::Hash128> slots_;
  std::size_t size_ = 0;
  bool has_zero_ = false;
};

}  // namespace detail

// A question asked of a read-only input and the hash of the answer it got.
template <class T>
struct ReadRecord {
  CallOf<T> call;
  utils::Hash128 call_hash;
  utils::Hash128 answer;
};

// Records in order, the first kept in place: most memoised bodies ask each input once,
// and their lists then allocate nothing. The records stay contiguous either way: a
// single one in place, or all of them in the vector once there is a second.
template <class R>
class RecordList {
 public:
  RecordList() = default;
  RecordList(const RecordList&) = default;
  RecordList& operator=(const RecordList&) = default;
  // A list moved from is empty, as a vector moved from is.
  RecordList(RecordList&& o) noexcept : one_(std::move(o.one_)), many_(std::move(o.many_)) {
    o.one_.reset();
  }
  RecordList& operator=(RecordList&& o) noexcept {
    if (this == &o) return *this;
    one_ = std::move(o.one_);
    many_ = std::move(o.many_);
    o.one_.reset();
    o.many_.clear();
    return *this;
  }

  std::size_t size() const { return many_.empty() ? (one_ ? 1 : 0) : many_.size(); }
  bool empty() const { return size() == 0; }
  const R* begin() const { return many_.empty() ? (one_ ? &*one_ : nullptr) : many_.data(); }
  const R* end() const { return begin() + size(); }
  const R& operator[](std::size_t i) const { return begin()[i]; }
  operator std::span<const R>() const { return {begin(), size()}; }  // NOLINT
  std::size_t capacity() const { return std::max<std::size_t>(many_.capacity(), 1); }

  void push_back(R r) {
    if (!one_ && many_.capacity() == 0) {
      one_.emplace(std::move(r));
      return;
    }
    spill();
    many_.push_back(std::move(r));
  }
  // Room for `n` records in all.
  void reserve(std::size_t n) {
    if (n <= 1) return;
    many_.reserve(n);
    spill();
  }

 private:
  // Moves the record kept in place to the front of the vector.
  void spill() {
    if (!one_) return;
    if (many_.capacity() < 2) many_.reserve(4);
    many_.push_back(std::move(*one_));
    one_.reset();
  }

  std::optional<R> one_;  // the only record while `many_` is empty
  std::vector<R> many_;
};

// Asks every recorded question again, in order, and stops at the first answer whose
// hash differs.
template <class T>
bool replays_equal(const T& value, std::span<const ReadRecord<T>> records) {
  for (const auto& r : records) {
    if (Surface<T>::replay(value, r.call) != r.answer) return false;
  }
  return true;
}

template <class T>
class ReadRecorder {
 public:
  ReadRecorder() = default;
  ReadRecorder(const ReadRecorder&) = delete;
  ReadRecorder& operator=(const ReadRecorder&) = delete;

  // A question already recorded is not recorded again: while a body runs its inputs do
  // not change, so the second answer is the first.
  void record(CallOf<T> call, utils::Hash128 answer) {
    const utils::Hash128 ch = call_hash<T>(call);
    std::lock_guard lock(mutex_);
    if (!seen_.insert(ch)) return;
    records_.push_back(ReadRecord<T>{std::move(call), ch, answer});
  }

  void record_all(std::span<const ReadRecord<T>> records) {
    if (records.empty()) return;
    std::lock_guard lock(mutex_);
    // Growing by doubling: a body that passes on a few records after each of ten
    // thousand inner calls would otherwise move all its records every time.
    const std::size_t need = records_.size() + records.size();
    if (need > records_.capacity()) records_.reserve(std::max(need, 2 * records_.capacity()));
    seen_.reserve(need);
    for (const auto& r : records) {
      if (seen_.insert(r.call_hash)) records_.push_back(r);
    }
  }

  RecordList<ReadRecord<T>> take() {
    std::lock_guard lock(mutex_);
    return take_finished();
  }
  // The same for a recorder nobody records into any more, as a memoised body's once it
  // returned: whatever tasks it started have been joined, so there is nothing to lock
  // against, and a lock per input on every call costs more than small bodies do.
  RecordList<ReadRecord<T>> take_finished() {
    seen_.clear();
    return std::exchange(records_, {});
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return records_.size();
  }

  // Whether `value` answers every recorded question as it was answered when recorded.
  bool validate(const T& value) const {
    std::lock_guard lock(mutex_);
    return replays_equal<T>(value, records_);
  }

 private:
  mutable std::mutex mutex_;
  RecordList<ReadRecord<T>> records_;
  detail::CallSet seen_;
};

// Pushes made on a mutable input, with copies of their arguments, in the order made.
template <class T>
class PushRecorder {
 public:
  PushRecorder() = default;
  PushRecorder(const PushRecorder&) = delete;
  PushRecorder& operator=(const PushRecorder&) = delete;

  void record(CallOf<T> call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }

  void record_all(std::span<const CallOf<T>> calls) {
    if (calls.empty()) return;
    std::lock_guard lock(mutex_);
    calls_.insert(calls_.end(), calls.begin(), calls.end());
  }

  std::vector<CallOf<T>> take() {
    std::lock_guard lock(mutex_);
    return take_finished();
  }
  // As `ReadRecorder::take_finished`.
  std::vector<CallOf<T>> take_finished() { return std::exchange(calls_, {}); }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<CallOf<T>> calls_;
};

}  // namespace morvane::memo

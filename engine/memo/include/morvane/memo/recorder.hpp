#pragma once
// Where the calls made on a tracked input are written down while a memoised body runs.
// A read recorder can be shared by parallel tasks (page runs read the same world), so
// it takes a lock for each record.

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <mutex>
#include <optional>
#include <span>
#include <type_traits>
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

// Records in order, in one block that begins with their count: an empty list is a null
// pointer and a list of one allocates exactly one record. A cache keeps one list per
// tracked input in every entry and most of them stay empty, so the list's own size is
// most of what an entry costs.
template <class R>
class RecordList {
  static_assert(std::is_nothrow_move_constructible_v<R>);
  static_assert(alignof(R) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

 public:
  RecordList() = default;
  RecordList(const RecordList& o) {
    if (o.empty()) return;
    Block* b = allocate(o.size());
    std::size_t done = 0;
    try {
      for (; done < o.size(); ++done) new (records(b) + done) R(o[done]);
    } catch (...) {
      std::destroy_n(records(b), done);
      ::operator delete(b);
      throw;
    }
    b->size = o.size();
    block_ = b;
  }
  RecordList& operator=(const RecordList& o) {
    if (this != &o) *this = RecordList(o);
    return *this;
  }
  // A list moved from is empty, as a vector moved from is.
  RecordList(RecordList&& o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
  RecordList& operator=(RecordList&& o) noexcept {
    if (this == &o) return *this;
    release();
    block_ = std::exchange(o.block_, nullptr);
    return *this;
  }
  ~RecordList() { release(); }

  std::size_t size() const { return block_ != nullptr ? block_->size : 0; }
  bool empty() const { return size() == 0; }
  const R* begin() const { return block_ != nullptr ? records(block_) : nullptr; }
  const R* end() const { return begin() + size(); }
  const R& operator[](std::size_t i) const { return begin()[i]; }
  operator std::span<const R>() const { return {begin(), size()}; }  // NOLINT
  std::size_t capacity() const { return block_ != nullptr ? block_->capacity : 0; }

  void push_back(R r) {
    // The first record gets a block of its own size: most lists never hold a second.
    if (size() == capacity()) grow(empty() ? 1 : std::max<std::size_t>(4, 2 * size()));
    new (records(block_) + block_->size) R(std::move(r));
    ++block_->size;
  }
  // Room for `n` records in all.
  void reserve(std::size_t n) {
    if (n > capacity()) grow(n);
  }

 private:
  struct Block {
    std::size_t size;
    std::size_t capacity;
  };
  static constexpr std::size_t kHead = (sizeof(Block) + alignof(R) - 1) / alignof(R) * alignof(R);

  static R* records(Block* b) {
    return std::launder(reinterpret_cast<R*>(reinterpret_cast<std::byte*>(b) + kHead));
  }
  static const R* records(const Block* b) { return records(const_cast<Block*>(b)); }
  static Block* allocate(std::size_t capacity) {
    void* raw = ::operator new(kHead + capacity * sizeof(R));
    return new (raw) Block{0, capacity};
  }
  void grow(std::size_t capacity) {
    Block* b = allocate(capacity);
    if (block_ != nullptr) {
      std::uninitialized_move_n(records(block_), block_->size, records(b));
      b->size = block_->size;
      release();
    }
    block_ = b;
  }
  void release() noexcept {
    if (block_ == nullptr) return;
    std::destroy_n(records(block_), block_->size);
    ::operator delete(block_);
    block_ = nullptr;
  }

  Block* block_ = nullptr;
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

/*
 * Indexing hides the split between the two areas: `operator[]` compares the index with N to pick
 * one, and iterators go through it. Appending fills the inline room before touching the heap, then
 * at least doubles the heap part when it is full, while `reserve` sizes that part exactly. One
 * count covers both areas, and the number of heap items is derived from it, so the order in which
 * the count and the buffer change matters. Removing items keeps the heap buffer for reuse;
 * destruction and move assignment free it.
 */
#pragma once
// A vector whose first `N` items live inside it and the rest in one heap buffer. Unlike a
// small vector that moves everything out once it outgrows its inline room, a larger one
// keeps using that room: a record made once with its exact size (a loaded file's map)
// wastes none of it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace morvane::utils {

template <class T, std::size_t N>
class SplitVec {
  static_assert(N > 0);

 public:
  // Holds the owner and an index, since the items do not lie in one contiguous run. It therefore
  // outlives a reallocation of the heap part, but after a move of the vector it still refers to
  // the old owner. Comparisons look at the index alone, so both sides must come from the same
  // vector.
  template <bool Const>
  class Iter {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const T&, T&>;
    using pointer = std::conditional_t<Const, const T*, T*>;
    using Owner = std::conditional_t<Const, const SplitVec, SplitVec>;

    Iter() = default;
    Iter(Owner* v, std::size_t i) : v_(v), i_(i) {}
    operator Iter<true>() const { return Iter<true>(v_, i_); }  // NOLINT

    reference operator*() const { return (*v_)[i_]; }
    pointer operator->() const { return &(*v_)[i_]; }
    reference operator[](difference_type n) const {
      return (*v_)[static_cast<std::size_t>(static_cast<difference_type>(i_) + n)];
    }
    Iter& operator++() {
      ++i_;
      return *this;
    }
    Iter operator++(int) { return Iter(v_, i_++); }
    Iter& operator--() {
      --i_;
      return *this;
    }
    Iter operator--(int) { return Iter(v_, i_--); }
    Iter& operator+=(difference_type n) {
      i_ = static_cast<std::size_t>(static_cast<difference_type>(i_) + n);
      return *this;
    }
    Iter& operator-=(difference_type n) { return *this += -n; }
    friend Iter operator+(Iter a, difference_type n) { return a += n; }
    friend Iter operator+(difference_type n, Iter a) { return a += n; }
    friend Iter operator-(Iter a, difference_type n) { return a -= n; }
    friend difference_type operator-(const Iter& a, const Iter& b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.i_ == b.i_; }
    friend auto operator<=>(const Iter& a, const Iter& b) { return a.i_ <=> b.i_; }
    std::size_t index() const { return i_; }

   private:
    Owner* v_ = nullptr;
    std::size_t i_ = 0;
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;
  using value_type = T;

  SplitVec() noexcept = default;
  SplitVec(const SplitVec& o) {
    reserve(o.size());
    for (const T& x : o) emplace_back(x);
  }
  SplitVec(SplitVec&& o) noexcept(std::is_nothrow_move_constructible_v<T>) { steal(o); }
  SplitVec& operator=(const SplitVec& o) {
    if (this != &o) {
      // The copy is complete before the old items go, so a throw while copying leaves this vector
      // as it was.
      SplitVec copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  SplitVec& operator=(SplitVec&& o) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (this != &o) {
      destroy();
      steal(o);
    }
    return *this;
  }
  ~SplitVec() { destroy(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // With N = 4, index 6 is `heap_[2]`. The index must be below `size()`, which is not checked.
  T& operator[](std::size_t i) { return i < N ? inline_at(i) : heap_[i - N]; }
  const T& operator[](std::size_t i) const { return i < N ? inline_at(i) : heap_[i - N]; }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, size_); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

  template <class... A>
  T& emplace_back(A&&... args) {
    if (size_ < N) {
      T* p = ::new (static_cast<void*>(inline_slot(size_))) T(std::forward<A>(args)...);
      // Counted only once built, so a throwing constructor leaves the size unchanged.
      ++size_;
      return *p;
    }
    const std::size_t h = size_ - N;
    if (h == cap_) {
      // The new item is built first: `args` may refer to an item of this vector.
      const std::size_t cap = grown(h + 1);
      T* fresh = allocate(cap);
      T* p = nullptr;
      try {
        p = ::new (static_cast<void*>(fresh + h)) T(std::forward<A>(args)...);
      } catch (...) {
        std::allocator<T>().deallocate(fresh, cap);
        throw;
      }
      // `size_` is still the old count here, so just the `h` old items move and the new one at
      // `fresh + h` stays untouched.
      move_heap_to(fresh, cap);
      ++size_;
      return *p;
    }
    T* p = ::new (static_cast<void*>(heap_ + h)) T(std::forward<A>(args)...);
    ++size_;
    return *p;
  }
  void push_back(T item) { emplace_back(std::move(item)); }
  void pop_back() {
    std::destroy_at(&back());
    --size_;
  }
  iterator erase(const_iterator at) {
    const std::size_t i = at.index();
    // Shifts the later items down by one, across the border between the areas if need be, and then
    // drops the moved-from last one. `at` must name an item, not `end()`.
    for (std::size_t j = i; j + 1 < size_; ++j) (*this)[j] = std::move((*this)[j + 1]);
    pop_back();
    return iterator(this, i);
  }
  // Room for `n` items in all; the heap part gets exactly what is missing.
  void reserve(std::size_t n) {
    // Testing `n <= N` first keeps `n - N` from wrapping. With N = 4, a first `reserve(10)`
    // allocates room for exactly 6 heap items.
    if (n <= N || n - N <= cap_) return;
    const std::size_t cap = checked(n - N);
    move_heap_to(allocate(cap), cap);
  }
  void clear() {
    while (!empty()) pop_back();
  }

  friend bool operator==(const SplitVec& a, const SplitVec& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }

 private:
  // Counts are kept in 32 bits, so that the record holding the vector stays small.
  static std::size_t checked(std::size_t n) {
    // Leaves room for the N inline items as well, so that `size_`, which counts both areas, fits
    // in 32 bits.
    if (n > UINT32_MAX - N) throw std::length_error("SplitVec");
    return n;
  }
  std::size_t grown(std::size_t need) const {
    // Starting from no buffer, appending takes the heap capacity through 1, 2, 4 and 8.
    return checked(std::max<std::size_t>(need, 2 * cap_));
  }
  static T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  T* inline_slot(std::size_t i) { return reinterpret_cast<T*>(inline_) + i; }
  T& inline_at(std::size_t i) { return *std::launder(reinterpret_cast<T*>(inline_) + i); }
  const T& inline_at(std::size_t i) const {
    return *std::launder(reinterpret_cast<const T*>(inline_) + i);
  }
  std::size_t heap_size() const { return size_ > N ? size_ - N : 0; }
  // Moves the heap items into `fresh` (room for `cap`) and frees the old buffer.
  void move_heap_to(T* fresh, std::size_t cap) {
    const std::size_t n = heap_size();
    for (std::size_t i = 0; i < n; ++i) {
      ::new (static_cast<void*>(fresh + i)) T(std::move(heap_[i]));
      std::destroy_at(heap_ + i);
    }
    if (heap_ != nullptr) std::allocator<T>().deallocate(heap_, cap_);
    heap_ = fresh;
    cap_ = static_cast<std::uint32_t>(cap);
  }
  void destroy() {
    clear();
    if (heap_ != nullptr) std::allocator<T>().deallocate(heap_, cap_);
    heap_ = nullptr;
    cap_ = 0;
  }
  // Expects this vector to hold no items and no buffer, as after `destroy()`. Inline items are
  // moved one by one while the heap buffer changes hands, so heap items keep their addresses and
  // inline ones do not. `o` ends up empty.
  void steal(SplitVec& o) {
    const std::size_t in = std::min<std::size_t>(o.size_, N);
    for (std::size_t i = 0; i < in; ++i) {
      ::new (static_cast<void*>(inline_slot(i))) T(std::move(o.inline_at(i)));
      std::destroy_at(&o.inline_at(i));
    }
    heap_ = std::exchange(o.heap_, nullptr);
    cap_ = std::exchange(o.cap_, 0);
    size_ = std::exchange(o.size_, 0);
  }

  // Raw bytes, so T needs no default constructor; just the first min(`size_`, N) slots hold live
  // objects.
  alignas(T) std::byte inline_[N * sizeof(T)];
  T* heap_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t cap_ = 0;
};

}  // namespace morvane::utils

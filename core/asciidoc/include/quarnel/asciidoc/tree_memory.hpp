#pragma once
// Where a parse puts the vectors and records of its tree: in large pieces of memory taken in
// the order the parser makes them, each given back as a whole once everything in it is
// freed. A reader that frees the tree block by block as it goes (the conversion into the
// document tree does) then hands back whole pieces, which the next large allocation of the
// process takes again instead of fresh pages; the nodes of a large document, freed one by
// one to the general allocator, would be scattered across pages that no large allocation
// can take.
//
// Outside a parse every allocation is a plain one, so a tree made or copied elsewhere works
// the same. Any thread may free what a parse allocated.

#include <cstddef>
#include <new>
#include <type_traits>

namespace quarnel::asciidoc::memory {

// Memory for `bytes`, aligned for any member of the tree (8 bytes).
void* allocate(std::size_t bytes);
void deallocate(void* p) noexcept;

inline constexpr std::size_t kAlignment = 8;

// How many pieces the process holds, for tests and diagnostics.
std::size_t live_pieces();

struct Piece;

// While one is alive, allocations on this thread come from its pieces. A piece still
// holding part of a tree when the scope ends is given back when that part is freed.
class Scope {
 public:
  Scope();
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  void* allocate(std::size_t bytes);

 private:
  Scope* previous_;
  Piece* piece_ = nullptr;  // the piece being filled
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t next_size_;
};

// The allocator of the tree's vectors. It holds nothing: what a block was allocated from is
// written beside it, so any two of these are equal and vectors move as plain pointers.
template <class T>
struct Allocator {
  using value_type = T;
  using is_always_equal = std::true_type;
  Allocator() = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= kAlignment);
    if (n > static_cast<std::size_t>(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(memory::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { memory::deallocate(p); }

  template <class U>
  friend bool operator==(const Allocator&, const Allocator<U>&) noexcept {
    return true;
  }
};

// Deletes a record made with `make`.
template <class T>
struct Delete {
  void operator()(T* p) const noexcept {
    p->~T();
    memory::deallocate(p);
  }
};

template <class T>
T* make() {
  static_assert(alignof(T) <= kAlignment && std::is_nothrow_default_constructible_v<T>);
  return new (memory::allocate(sizeof(T))) T();
}

}  // namespace quarnel::asciidoc::memory

#pragma once
// Short-lived storage for one layout's realization: contents, style lists and a bump
// region for other values. Everything lives until the arenas are dropped together, so
// references handed out stay valid for the whole layout and nothing is freed one by one.

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <utility>
#include <vector>

#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

// Objects of one type in chunks that double in size; an object never moves once made.
template <class T>
class TypedArena {
 public:
  explicit TypedArena(std::size_t first_chunk)
      : next_capacity_(first_chunk == 0 ? 1 : first_chunk) {}
  TypedArena(const TypedArena&) = delete;
  TypedArena& operator=(const TypedArena&) = delete;
  ~TypedArena() {
    // Later objects may refer to earlier ones, so they go first.
    for (auto c = chunks_.rbegin(); c != chunks_.rend(); ++c) {
      for (std::size_t i = c->used; i-- > 0;) std::destroy_at(c->slot(i));
    }
  }

  template <class... A>
  T& alloc(A&&... args) {
    if (chunks_.empty() || chunks_.back().used == chunks_.back().capacity) grow();
    Chunk& c = chunks_.back();
    T* p = std::construct_at(c.slot(c.used), std::forward<A>(args)...);
    ++c.used;
    return *p;
  }

  std::size_t size() const {
    std::size_t n = 0;
    for (const Chunk& c : chunks_) n += c.used;
    return n;
  }
  // Room for objects before the next chunk is needed.
  std::size_t capacity() const {
    std::size_t n = 0;
    for (const Chunk& c : chunks_) n += c.capacity;
    return n;
  }
  std::size_t first_chunk_capacity() const {
    return chunks_.empty() ? next_capacity_ : chunks_.front().capacity;
  }

 private:
  struct Chunk {
    std::unique_ptr<std::byte[]> storage;
    std::size_t capacity = 0;
    std::size_t used = 0;
    T* slot(std::size_t i) { return reinterpret_cast<T*>(storage.get()) + i; }
  };

  void grow() {
    const std::size_t cap = next_capacity_;
    // new[] of bytes is aligned for any fundamental type, which every payload is. Each
    // slot is constructed before it is read, so the storage is not cleared first.
    static_assert(alignof(T) <= alignof(std::max_align_t));
    chunks_.push_back(Chunk{std::make_unique_for_overwrite<std::byte[]>(cap * sizeof(T)), cap, 0});
    next_capacity_ = cap * 2;
  }

  std::vector<Chunk> chunks_;
  std::size_t next_capacity_;
};

struct Arenas {
  // First chunks of about one kibibyte each.
  static constexpr std::size_t kFirstContents = 42;
  static constexpr std::size_t kFirstStyles = 64;

  // Results of other realizations that the pairs point into; dropped last.
  std::vector<std::shared_ptr<const void>> kept;
  // The same for one result, which is all most arenas keep: held without a list.
  std::shared_ptr<const void> kept_one;
  // Keeps `p` as long as the arenas: in `kept_one` while that is free, else in `kept`.
  void keep(std::shared_ptr<const void> p) {
    if (kept_one == nullptr) {
      kept_one = std::move(p);
      return;
    }
    kept.push_back(std::move(p));
  }

  Arenas() = default;
  // For a realization of a few children.
  Arenas(std::size_t first_contents, std::size_t first_styles)
      : content(first_contents), styles(first_styles) {}
  TypedArena<Content> content{kFirstContents};
  TypedArena<Styles> styles{kFirstStyles};
  // Starts empty: the first allocation takes its first buffer.
  std::pmr::monotonic_buffer_resource bump;
};

}  // namespace morvane::library

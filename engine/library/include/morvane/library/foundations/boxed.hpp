#pragma once
// A settable field kept out of the element: a field of a large type that is rarely set
// (a stroke per side, radii, insets) would otherwise make every element of its kind as
// large as the field, and layout reads elements by the thousand. The holder is one word:
// nothing while unset, a shared, reference-counted value once set, or a value that lives
// as long as the process (a field's default, which materializing fields stores often)
// without an allocation. Copies share the value; a change through a mutable reference
// first makes it the holder's own. Reads, equality, hashing and the debug form are those
// of `std::optional<T>`.

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

namespace morvane::library {

template <class T>
class Boxed {
  static_assert(alignof(T) >= 2, "the low bit of the pointer marks a borrowed value");

  struct Node {
    std::atomic<std::uint32_t> refs{1};
    T value;
    template <class... A>
    explicit Node(A&&... a) : value(std::forward<A>(a)...) {}
  };

 public:
  using value_type = T;

  Boxed() noexcept = default;
  Boxed(std::nullopt_t) noexcept {}                    // NOLINT(google-explicit-constructor)
  Boxed(const T& v) : bits_(of(new Node(v))) {}        // NOLINT(google-explicit-constructor)
  Boxed(T&& v) : bits_(of(new Node(std::move(v)))) {}  // NOLINT(google-explicit-constructor)
  Boxed(const std::optional<T>& v) {                   // NOLINT(google-explicit-constructor)
    if (v) bits_ = of(new Node(*v));
  }
  Boxed(std::optional<T>&& v) {  // NOLINT(google-explicit-constructor)
    if (v) bits_ = of(new Node(std::move(*v)));
  }
  // A value that outlives every holder that may point to it (a field's default).
  static Boxed borrow(const T& v) noexcept {
    Boxed b;
    b.bits_ = reinterpret_cast<std::uintptr_t>(&v) | kBorrowed;
    return b;
  }

  Boxed(const Boxed& o) noexcept : bits_(o.bits_) {
    if (Node* n = o.node()) n->refs.fetch_add(1, std::memory_order_relaxed);
  }
  Boxed(Boxed&& o) noexcept : bits_(std::exchange(o.bits_, 0)) {}
  Boxed& operator=(const Boxed& o) noexcept {
    Boxed copy(o);
    swap(copy);
    return *this;
  }
  Boxed& operator=(Boxed&& o) noexcept {
    Boxed moved(std::move(o));
    swap(moved);
    return *this;
  }
  Boxed& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  Boxed& operator=(const T& v) { return *this = Boxed(v); }
  Boxed& operator=(T&& v) { return *this = Boxed(std::move(v)); }
  Boxed& operator=(const std::optional<T>& v) { return *this = Boxed(v); }
  Boxed& operator=(std::optional<T>&& v) { return *this = Boxed(std::move(v)); }
  ~Boxed() { release(); }

  void swap(Boxed& o) noexcept { std::swap(bits_, o.bits_); }
  void reset() noexcept {
    release();
    bits_ = 0;
  }
  // Built in its own allocation: the value is not moved again.
  template <class... A>
  T& emplace(A&&... a) {
    Node* n = new Node(std::forward<A>(a)...);
    release();
    bits_ = of(n);
    return n->value;
  }

  bool has_value() const noexcept { return bits_ != 0; }
  explicit operator bool() const noexcept { return bits_ != 0; }

  const T& operator*() const noexcept { return *get(); }
  const T* operator->() const noexcept { return get(); }
  // Mutable access makes the value the holder's own first.
  T& operator*() { return make_mut(); }
  T* operator->() { return &make_mut(); }
  template <class U>
  T value_or(U&& fallback) const {
    return bits_ ? *get() : static_cast<T>(std::forward<U>(fallback));
  }
  std::optional<T> to_optional() const { return bits_ ? std::optional<T>(*get()) : std::nullopt; }
  operator std::optional<T>() const {
    return to_optional();
  }  // NOLINT(google-explicit-constructor)

  // Whether both hold the one shared value (not a borrowed one): while they do, it
  // cannot change, as a change through either holder copies it first.
  bool shares_value_with(const Boxed& o) const noexcept {
    return node() != nullptr && bits_ == o.bits_;
  }
  // Whether the value is a counted one, not unset or borrowed.
  bool counted() const noexcept { return node() != nullptr; }

  // The value, or null while unset.
  const T* get() const noexcept {
    if (bits_ & kBorrowed) return reinterpret_cast<const T*>(bits_ & ~kBorrowed);
    if (Node* n = node()) return &n->value;
    return nullptr;
  }

  // Equal as optionals are: both unset, or both set to equal values (a value that is not
  // equal to itself stays unequal, so the pointers are not compared).
  friend bool operator==(const Boxed& a, const Boxed& b) {
    const T* x = a.get();
    const T* y = b.get();
    if (x == nullptr || y == nullptr) return x == y;
    return *x == *y;
  }
  friend bool operator==(const Boxed& a, std::nullopt_t) noexcept { return !a; }
  friend bool operator==(const Boxed& a, const std::optional<T>& b) {
    if (!a || !b) return !a && !b;
    return *a.get() == *b;
  }

 private:
  static constexpr std::uintptr_t kBorrowed = 1;
  static std::uintptr_t of(Node* n) noexcept { return reinterpret_cast<std::uintptr_t>(n); }
  Node* node() const noexcept {
    return (bits_ & kBorrowed) ? nullptr : reinterpret_cast<Node*>(bits_);
  }
  void release() noexcept {
    Node* n = node();
    if (n != nullptr && n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete n;
  }
  T& make_mut() {
    Node* n = node();
    if (n == nullptr || n->refs.load(std::memory_order_acquire) != 1) {
      // Unset values are made (as `*optional` on an empty one would not be asked for).
      auto* own = bits_ ? new Node(*get()) : new Node();
      release();
      bits_ = of(own);
      n = own;
    }
    return n->value;
  }

  std::uintptr_t bits_ = 0;
};

}  // namespace morvane::library

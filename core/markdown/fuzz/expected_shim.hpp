#pragma once
// The fuzzer is built with clang 14, whose concepts level hides libstdc++'s std::expected.
// This stand-in covers what the library uses; it is force-included into the fuzzer build
// only, never into the product.

#include <expected>
#include <utility>
#include <variant>

#if !defined(__cpp_lib_expected)
namespace std {

template <class E>
class unexpected {
 public:
  explicit unexpected(E e) : e_(std::move(e)) {}
  E& error() { return e_; }

 private:
  E e_;
};

template <class T, class E>
class expected {
 public:
  expected() : v_(std::in_place_index<0>) {}
  expected(T t) : v_(std::in_place_index<0>, std::move(t)) {}
  template <class G>
  expected(unexpected<G> u) : v_(std::in_place_index<1>, std::move(u.error())) {}
  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return std::get<0>(v_); }
  E& error() { return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};

template <class E>
class expected<void, E> {
 public:
  expected() = default;
  template <class G>
  expected(unexpected<G> u) : ok_(false), e_(std::move(u.error())) {}
  bool has_value() const { return ok_; }
  explicit operator bool() const { return ok_; }
  E& error() { return e_; }

 private:
  bool ok_ = true;
  E e_{};
};

}  // namespace std
#endif

#pragma once
// A shared copy-on-write vector: copies share one reference-counted buffer (one atomic
// increment), and a change first makes the buffer unique, copying it only when another
// holder shares it.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace morvane::utils {

template <class T>
class CowVec {
 public:
  CowVec() = default;
  CowVec(std::initializer_list<T> items) : p_(std::make_shared<std::vector<T>>(items)) {}
  explicit CowVec(std::vector<T> items)
      : p_(items.empty() ? nullptr : std::make_shared<std::vector<T>>(std::move(items))) {}

  std::size_t size() const { return p_ ? p_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t i) const { return (*p_)[i]; }
  const T* begin() const { return p_ ? p_->data() : nullptr; }
  const T* end() const { return p_ ? p_->data() + p_->size() : nullptr; }
  const T& back() const { return p_->back(); }

  // The buffer, made unique first.
  std::vector<T>& make_mut() {
    if (!p_) {
      p_ = std::make_shared<std::vector<T>>();
    } else if (p_.use_count() > 1) {
      p_ = std::make_shared<std::vector<T>>(*p_);
    }
    return *p_;
  }
  void push_back(T item) { make_mut().push_back(std::move(item)); }
  // Whether another vector shares this one's buffer (for tests of sharing).
  bool shares_buffer_with(const CowVec& other) const { return p_ && p_ == other.p_; }
  bool is_unique() const { return !p_ || p_.use_count() == 1; }

  friend bool operator==(const CowVec& a, const CowVec& b) {
    if (a.p_ == b.p_) return true;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }

 private:
  std::shared_ptr<std::vector<T>> p_;  // null while empty: an empty vector allocates nothing
};

}  // namespace morvane::utils

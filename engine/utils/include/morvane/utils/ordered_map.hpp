#pragma once
// A hash map that iterates in insertion order: entries in one vector, an index from key
// to position beside it. Removal keeps the order of the others. Most maps a script builds
// hold a handful of entries; those are searched in place and get their index only once
// they grow, so a small map costs one allocation. A map made and dropped by the
// thousand (a script's dictionaries) can keep its first few entries inside itself, and
// then a small one costs none beyond the map's own.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "morvane/utils/split_vec.hpp"

namespace morvane::utils {

// Hashes strings and string views alike, so a lookup by view builds no string.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};

// The first `InPlace` entries are kept inside the map, the rest allocated.
template <class K, class V, class Hash = std::hash<K>, std::size_t InPlace = 0>
class OrderedMap {
 public:
  using Entries = std::conditional_t<InPlace == 0, std::vector<std::pair<K, V>>,
                                     SplitVec<std::pair<K, V>, InPlace>>;

  OrderedMap() = default;
  OrderedMap(const OrderedMap& o) : entries_(o.entries_), index_(copy_index(o)) {}
  OrderedMap(OrderedMap&&) = default;
  OrderedMap& operator=(const OrderedMap& o) {
    if (this != &o) {
      entries_ = o.entries_;
      index_ = copy_index(o);
    }
    return *this;
  }
  OrderedMap& operator=(OrderedMap&&) = default;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // `Q` is the key type or one a key compares equal to and converts from (a string
  // view for string keys).
  template <class Q = K>
  const V* get(const Q& key) const {
    const std::size_t at = find(key);
    return at == npos ? nullptr : &entries_[at].second;
  }
  template <class Q = K>
  V* get_mut(const Q& key) {
    const std::size_t at = find(key);
    return at == npos ? nullptr : &entries_[at].second;
  }
  // Replaces the value of a present key in place (its position stays); returns the old one.
  std::optional<V> insert(K key, V value) {
    if (auto* v = get_mut(key)) return std::exchange(*v, std::move(value));
    append(std::move(key), std::move(value));
    return std::nullopt;
  }
  // The same, returning the stored value.
  V& put(K key, V value) {
    if (auto* v = get_mut(key)) {
      *v = std::move(value);
      return *v;
    }
    return append(std::move(key), std::move(value));
  }
  std::optional<V> remove(const K& key) {
    const std::size_t at = find(key);
    if (at == npos) return std::nullopt;
    if (indexed()) {
      index_->erase(key);
      for (auto& [k, pos] : *index_) {
        if (pos > at) --pos;
      }
    }
    V old = std::move(entries_[at].second);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    return old;
  }
  // Appends an entry whose value is built in place from `args`; `key` must be absent.
  template <class... A>
  V& emplace_absent(K key, A&&... args) {
    index_new(key);
    return entries_
        .emplace_back(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                      std::forward_as_tuple(std::forward<A>(args)...))
        .second;
  }
  // Room for `n` entries in all, so that adding up to that many moves none.
  void reserve(std::size_t n) { entries_.reserve(n); }
  // Every entry in order, moved out; the map is empty afterwards.
  Entries take_entries() {
    index_.reset();
    return std::exchange(entries_, {});
  }
  friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
    return a.entries_ == b.entries_;
  }

 private:
  static constexpr std::size_t kUnindexed = 8;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  static constexpr bool kTransparent = requires { typename Hash::is_transparent; };
  using Index =
      std::conditional_t<kTransparent, std::unordered_map<K, std::size_t, Hash, std::equal_to<>>,
                         std::unordered_map<K, std::size_t, Hash>>;

  // Once built the index stays, also when removals shrink the map again.
  bool indexed() const { return index_ && !index_->empty(); }
  static std::unique_ptr<Index> copy_index(const OrderedMap& o) {
    return o.index_ ? std::make_unique<Index>(*o.index_) : nullptr;
  }

  V& append(K&& key, V&& value) {
    index_new(key);
    return entries_.emplace_back(std::move(key), std::move(value)).second;
  }
  // Indexes a key about to be appended, once the map is large enough for an index.
  void index_new(const K& key) {
    if (indexed()) {
      index_->emplace(key, entries_.size());
    } else if (entries_.size() + 1 > kUnindexed) {
      if (!index_) index_ = std::make_unique<Index>();
      for (std::size_t i = 0; i < entries_.size(); ++i) index_->emplace(entries_[i].first, i);
      index_->emplace(key, entries_.size());
    }
  }

  template <class Q>
  std::size_t find(const Q& key) const {
    if (!indexed()) {
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == key) return i;
      }
      return npos;
    }
    auto it = [&] {
      if constexpr (std::is_same_v<Q, K> || kTransparent) {
        return index_->find(key);
      } else {
        return index_->find(K(key));
      }
    }();
    return it == index_->end() ? npos : it->second;
  }

  Entries entries_;
  // Most maps never grow large enough for one: a pointer costs them less than the index.
  std::unique_ptr<Index> index_;
};

}  // namespace morvane::utils

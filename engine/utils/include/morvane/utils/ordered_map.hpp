#pragma once
// A hash map that iterates in insertion order: entries in one vector, an index from key
// to position beside it. Removal keeps the order of the others.

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morvane::utils {

template <class K, class V, class Hash = std::hash<K>>
class OrderedMap {
 public:
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  const V* get(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  V* get_mut(const K& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  // Replaces the value of a present key in place (its position stays); returns the old one.
  std::optional<V> insert(K key, V value) {
    if (auto* v = get_mut(key)) return std::exchange(*v, std::move(value));
    index_.emplace(key, entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
    return std::nullopt;
  }
  std::optional<V> remove(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    const std::size_t at = it->second;
    index_.erase(it);
    V old = std::move(entries_[at].second);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    for (auto& [k, pos] : index_) {
      if (pos > at) --pos;
    }
    return old;
  }
  // Every entry in order, moved out; the map is empty afterwards.
  std::vector<std::pair<K, V>> take_entries() {
    index_.clear();
    return std::exchange(entries_, {});
  }
  friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
    return a.entries_ == b.entries_;
  }

 private:
  std::vector<std::pair<K, V>> entries_;
  std::unordered_map<K, std::size_t, Hash> index_;
};

}  // namespace morvane::utils

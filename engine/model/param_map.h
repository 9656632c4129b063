#pragma once
// Parameter values of a device by name. A value of the project document (every device record
// holds one), so it lives with the document; it keeps the device namespace, where the
// processing code reads it, and depends on nothing but the standard library.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace dsp {

// Ordered by the names' bytes; values are 64-bit floats (a switch holds 0 or 1, a choice
// the index of its choice). Lookups take any text (string_view).
//
// The pairs sit sorted in one contiguous array: a device holds tens to hundreds of them and
// the edit wrapper compares and copies every device of the project on each edit, which a
// node per pair made a walk through scattered memory. The interface is the subset of an
// ordered map's that the code base uses, with the same meaning (insert and emplace keep an
// existing value, insert_or_assign and operator[] write it). Unlike a node map, inserting or
// erasing moves the other pairs: iterators and references do not survive either. Lookups
// and writes to existing names never allocate (audio thread).
class ParamMap {
 public:
  using key_type = std::string;
  using mapped_type = double;
  using value_type = std::pair<std::string, double>;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = value_type&;
  using const_reference = const value_type&;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  ParamMap() = default;
  // A name given twice keeps its first value, as inserting them one by one would.
  ParamMap(std::initializer_list<value_type> pairs) { insert(pairs.begin(), pairs.end()); }
  template <class It>
  ParamMap(It first, It last) {
    insert(first, last);
  }

  iterator begin() noexcept { return pairs_.begin(); }
  iterator end() noexcept { return pairs_.end(); }
  const_iterator begin() const noexcept { return pairs_.begin(); }
  const_iterator end() const noexcept { return pairs_.end(); }
  const_iterator cbegin() const noexcept { return pairs_.begin(); }
  const_iterator cend() const noexcept { return pairs_.end(); }

  bool empty() const noexcept { return pairs_.empty(); }
  size_type size() const noexcept { return pairs_.size(); }
  void clear() noexcept { pairs_.clear(); }
  void reserve(size_type n) { pairs_.reserve(n); }
  void swap(ParamMap& other) noexcept { pairs_.swap(other.pairs_); }
  friend void swap(ParamMap& a, ParamMap& b) noexcept { a.swap(b); }

  // The first pair whose name is not less than `name`.
  iterator lower_bound(std::string_view name) noexcept { return begin() + bound(name); }
  const_iterator lower_bound(std::string_view name) const noexcept { return begin() + bound(name); }

  iterator find(std::string_view name) noexcept { return begin() + index_of(name); }
  const_iterator find(std::string_view name) const noexcept { return begin() + index_of(name); }
  bool contains(std::string_view name) const noexcept { return index_of(name) != size(); }
  size_type count(std::string_view name) const noexcept { return contains(name) ? 1 : 0; }

  double& at(std::string_view name) {
    const size_type i = index_of(name);
    if (i == size()) throw std::out_of_range("ParamMap::at");
    return pairs_[i].second;
  }
  const double& at(std::string_view name) const {
    const size_type i = index_of(name);
    if (i == size()) throw std::out_of_range("ParamMap::at");
    return pairs_[i].second;
  }

  double& operator[](std::string_view name) { return try_emplace(name).first->second; }
  double& operator[](std::string&& name) { return try_emplace(std::move(name)).first->second; }
  double& operator[](const std::string& name) { return try_emplace(name).first->second; }
  double& operator[](const char* name) { return try_emplace(std::string_view(name)).first->second; }

  // Adds `name` with `value`, or writes `value` over the present one.
  template <class K>
  std::pair<iterator, bool> insert_or_assign(K&& name, double value) {
    const std::string_view key(name);
    const size_type i = bound(key);
    if (i < size() && pairs_[i].first == key) {
      pairs_[i].second = value;
      return {begin() + i, false};
    }
    return {pairs_.emplace(begin() + i, std::string(std::forward<K>(name)), value), true};
  }

  // Adds `name` with the value made of `args`, unless the name is present.
  template <class K, class... Args>
  std::pair<iterator, bool> try_emplace(K&& name, Args&&... args) {
    const std::string_view key(name);
    const size_type i = bound(key);
    if (i < size() && pairs_[i].first == key) return {begin() + i, false};
    return {
        pairs_.emplace(begin() + i, std::piecewise_construct, std::forward_as_tuple(std::forward<K>(name)),
                       std::forward_as_tuple(std::forward<Args>(args)...)),
        true};
  }

  std::pair<iterator, bool> insert(value_type pair) {
    return try_emplace(std::move(pair.first), pair.second);
  }
  // For inserters: the hint is ignored, the place follows from the name.
  iterator insert(const_iterator hint, value_type pair) {
    (void)hint;
    return insert(std::move(pair)).first;
  }
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) insert(value_type(*first));
  }
  void insert(std::initializer_list<value_type> pairs) { insert(pairs.begin(), pairs.end()); }

  template <class... Args>
  std::pair<iterator, bool> emplace(Args&&... args) {
    return insert(value_type(std::forward<Args>(args)...));
  }

  iterator erase(const_iterator at) { return pairs_.erase(at); }
  iterator erase(iterator at) { return pairs_.erase(at); }
  iterator erase(const_iterator first, const_iterator last) { return pairs_.erase(first, last); }
  size_type erase(std::string_view name) {
    const size_type i = index_of(name);
    if (i == size()) return 0;
    pairs_.erase(begin() + i);
    return 1;
  }

  // Same names with numerically equal values (a NaN equals nothing).
  friend bool operator==(const ParamMap& a, const ParamMap& b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_type i = 0; i < a.size(); ++i) {
      const value_type& x = a.pairs_[i];
      const value_type& y = b.pairs_[i];
      if (!(x.second == y.second) || !same_text(x.first, y.first)) return false;
    }
    return true;
  }

 private:
  // The edit wrapper compares every name of the project on each edit; names are short, and
  // comparing them a word at a time beats a library call per name.
  static bool same_text(const std::string& a, const std::string& b) noexcept {
    const size_type n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n < 8) {
      for (size_type i = 0; i < n; ++i) {
        if (p[i] != q[i]) return false;
      }
      return true;
    }
    for (size_type i = 0; i + 8 < n; i += 8) {
      if (word(p + i) != word(q + i)) return false;
    }
    return word(p + n - 8) == word(q + n - 8);
  }
  static std::uint64_t word(const char* p) noexcept {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }

  size_type bound(std::string_view name) const noexcept {
    // Most maps are built in name order: appending is the common case.
    if (pairs_.empty() || pairs_.back().first < name) return size();
    size_type lo = 0;
    size_type n = size();
    while (n > 0) {
      const size_type half = n / 2;
      if (std::string_view(pairs_[lo + half].first) < name) {
        lo += half + 1;
        n -= half + 1;
      } else {
        n = half;
      }
    }
    return lo;
  }
  size_type index_of(std::string_view name) const noexcept {
    const size_type i = bound(name);
    return i < size() && pairs_[i].first == name ? i : size();
  }

  std::vector<value_type> pairs_;
};

}  // namespace dsp

#pragma once
// The index entry of one document of a workspace: what the sidebar, search and quick open
// need without reading the file again.

#include <algorithm>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/site/stamps.hpp"

namespace quarnel::folder {

// A random-access iterator over a list whose elements are made as they are read: views
// into the list's own buffer.
template <class List, class Value>
class ReadingIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = Value;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = Value;
  ReadingIterator() = default;
  ReadingIterator(const List* list, std::size_t at) : list_(list), at_(at) {}
  Value operator*() const { return (*list_)[at_]; }
  Value operator[](difference_type n) const { return (*list_)[at_ + static_cast<std::size_t>(n)]; }
  ReadingIterator& operator++() {
    ++at_;
    return *this;
  }
  ReadingIterator operator++(int) {
    auto old = *this;
    ++at_;
    return old;
  }
  ReadingIterator& operator--() {
    --at_;
    return *this;
  }
  ReadingIterator operator--(int) {
    auto old = *this;
    --at_;
    return old;
  }
  ReadingIterator& operator+=(difference_type n) {
    at_ += static_cast<std::size_t>(n);
    return *this;
  }
  ReadingIterator& operator-=(difference_type n) {
    at_ -= static_cast<std::size_t>(n);
    return *this;
  }
  friend ReadingIterator operator+(ReadingIterator i, difference_type n) { return i += n; }
  friend ReadingIterator operator+(difference_type n, ReadingIterator i) { return i += n; }
  friend ReadingIterator operator-(ReadingIterator i, difference_type n) { return i -= n; }
  friend difference_type operator-(const ReadingIterator& a, const ReadingIterator& b) {
    return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
  }
  friend bool operator==(const ReadingIterator& a, const ReadingIterator& b) {
    return a.at_ == b.at_;
  }
  friend auto operator<=>(const ReadingIterator& a, const ReadingIterator& b) {
    return a.at_ <=> b.at_;
  }

 private:
  const List* list_ = nullptr;
  std::size_t at_ = 0;
};

// What a list of such elements offers besides its size and its elements by position.
template <class List, class Value>
class ReadingList {
 public:
  using const_iterator = ReadingIterator<List, Value>;
  using value_type = Value;
  using iterator = const_iterator;
  using size_type = std::size_t;
  bool empty() const { return list().size() == 0; }
  Value front() const { return list()[0]; }
  Value back() const { return list()[list().size() - 1]; }
  const_iterator begin() const { return {&list(), 0}; }
  const_iterator end() const { return {&list(), list().size()}; }
  friend bool operator==(const List& a, const List& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  const List& list() const { return static_cast<const List&>(*this); }
};

// One searchable line of a document: views into the `TextLines` it came from, valid while
// that list lives unchanged.
struct TextLine {
  std::string_view section;  // the enclosing headings joined by " › "; empty above the first
  std::string_view text;     // one line of plain text, white space collapsed
  std::uint64_t line = 0;
  friend bool operator==(const TextLine&, const TextLine&) = default;
};

// The searchable lines of one document. Their texts sit back to back in one buffer and a
// section label is stored once for all the lines under it: a folder holds hundreds of
// thousands of lines, and two allocations a line made the open wait on the allocator and
// on page faults.
class TextLines : public ReadingList<TextLines, TextLine> {
 public:
  std::size_t size() const { return lines_.size(); }
  TextLine operator[](std::size_t k) const {
    const Line& l = lines_[k];
    const auto [at, size] = sections_[l.section];
    return TextLine{std::string_view(store_).substr(at, size),
                    std::string_view(store_).substr(l.text, l.text_size), l.line};
  }
  void clear();

  // Building. A section label is added once and then given to each line under it.
  using Section = std::uint32_t;
  Section add_section(std::string_view label);
  // Appends `text` collapsed to one line; adds nothing when that is empty. False only when
  // the list is full (4 GiB of text or line numbers), which the index's size limits keep
  // far away.
  bool add_collapsed(Section section, std::uint64_t line, std::string_view text);
  // Gives back spare room once building is done.
  void shrink();

 private:
  // Offsets fit 32 bits: no document above 20 MiB is indexed, and lines are kept only up
  // to 2 MiB.
  struct Line {
    Section section = 0;
    std::uint32_t text = 0, text_size = 0;
    std::uint32_t line = 0;
  };
  std::string store_;
  std::vector<Line> lines_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sections_;
};

// One heading of a document as the index keeps it: views into the `Headings` it came
// from, valid while that list lives unchanged.
struct IndexedHeading {
  std::string_view text;  // the heading's plain text on one line
  std::string_view id;    // its anchor id
  std::uint64_t line = 0;
  std::uint8_t level = 1;
  friend bool operator==(const IndexedHeading&, const IndexedHeading&) = default;
};

// The headings of one document, their texts and ids back to back in one buffer: a folder
// holds a hundred thousand of them, and two strings each were two allocations each.
class Headings : public ReadingList<Headings, IndexedHeading> {
 public:
  std::size_t size() const { return records_.size(); }
  IndexedHeading operator[](std::size_t k) const {
    const Record& r = records_[k];
    const std::string_view store(store_);
    return IndexedHeading{store.substr(r.at, r.text_size),
                          store.substr(r.at + r.text_size, r.id_size), r.line, r.level};
  }

  // False only when the list is full (4 GiB of text or line numbers), which the index's
  // size limits keep far away.
  bool add(std::string_view text, std::string_view id, std::uint64_t line, std::uint8_t level);
  // Gives back spare room once building is done.
  void shrink();

 private:
  struct Record {
    std::uint32_t at = 0, text_size = 0, id_size = 0, line = 0;
    std::uint8_t level = 1;
  };
  std::string store_;
  std::vector<Record> records_;
};

struct DocEntry {
  std::filesystem::path path;  // absolute; the key of Workspace::docs
  std::string rel;             // relative to the scan root, "/"-joined
  std::string title;
  Headings headings;
  TextLines lines;                  // empty for files over 2 MiB
  std::optional<std::string> note;  // why the file is not (fully) indexed
  site::FileTime modified;          // the epoch when unknown
  std::uint64_t hash = 0;           // 0 when the bytes were not read
  bool downloaded = true;           // false only for a cloud placeholder
};

// Whether a cloud-drive placeholder file (".<name>.icloud") stands for its document.
enum class Placeholders : bool { Skip, Include };

}  // namespace quarnel::folder

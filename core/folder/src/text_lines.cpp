/*
 * Packs section labels and line texts into one string and finds them again by 32-bit offset and
 * length, so a section has to be added before the lines that carry its index.
 */
#include <limits>

#include "quarnel/folder/index.hpp"
#include "quarnel/folder/one_line.hpp"

namespace quarnel::folder {
namespace {
constexpr std::size_t kMaxStore = std::numeric_limits<std::uint32_t>::max();
}  // namespace

void TextLines::clear() {
  store_.clear();
  lines_.clear();
  sections_.clear();
}

TextLines::Section TextLines::add_section(std::string_view label) {
  // Only the latest label is compared, so labels A, A, B, A give sections 0, 0, 1, 2.
  if (!sections_.empty()) {
    const auto [at, size] = sections_.back();
    if (std::string_view(store_).substr(at, size) == label)
      return static_cast<Section>(sections_.size() - 1);
  }
  // A label that does not fit leaves the lines under it unlabelled rather than wrong.
  if (store_.size() + label.size() > kMaxStore) label = {};
  sections_.emplace_back(static_cast<std::uint32_t>(store_.size()),
                         static_cast<std::uint32_t>(label.size()));
  store_ += label;
  return static_cast<Section>(sections_.size() - 1);
}

bool TextLines::add_collapsed(Section section, std::uint64_t line, std::string_view text) {
  // Tested before anything is appended, so a refused line leaves the store unchanged and the casts
  // below cannot truncate.
  if (store_.size() + text.size() > kMaxStore || line > kMaxStore || section >= sections_.size())
    return false;
  const std::size_t at = store_.size();
  const std::size_t added = folder::append_one_line(store_, text);
  // Text that collapses to nothing still counts as success, but no line is recorded.
  if (added == 0) return true;
  lines_.push_back(Line{section, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(added),
                        static_cast<std::uint32_t>(line)});
  return true;
}

void TextLines::shrink() {
  store_.shrink_to_fit();
  lines_.shrink_to_fit();
  sections_.shrink_to_fit();
}

}  // namespace quarnel::folder

#pragma once
// The keyboard-driven outline behind the section pill: a filter, the matching headings and
// one selected heading. The owner supplies the jump and the closing; the heading ranking
// is the core's fuzzy match, passed in so the model stays a plain value over its inputs.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/observable.hpp"

namespace quarnel::app::model {

class OutlinePopoverModel {
 public:
  // Indices into `titles`, best match first.
  using Rank = std::function<std::vector<std::uint32_t>(const std::vector<std::string>& titles,
                                                        const std::string& query)>;

  static constexpr double kRowHeight = 26;
  static constexpr double kWidth = 340;
  static constexpr double kMaxWidth = 640;

  OutlinePopoverModel(std::vector<core_api::OutlineEntry> outline,
                      std::optional<std::string> current, Rank rank,
                      std::function<void(const std::string&)> jump, std::function<void()> dismiss);

  const std::vector<core_api::OutlineEntry>& outline() const { return outline_; }
  const std::optional<std::string>& current() const { return current_; }
  const runtime::Observable<std::string>& query() const { return query_; }
  const runtime::Observable<std::vector<core_api::OutlineEntry>>& matches() const {
    return matches_;
  }
  const runtime::Observable<std::optional<std::string>>& selection() const { return selection_; }

  void set_query(std::string query);
  void update(std::vector<core_api::OutlineEntry> outline, std::optional<std::string> current);
  // +1 down, -1 up; stops at either end.
  void move(int delta);
  // The given heading, else the selection; closes first, then jumps.
  void choose(const std::optional<std::string>& id = std::nullopt);
  void close();

  static std::vector<core_api::OutlineEntry> matches(
      const std::vector<core_api::OutlineEntry>& outline, const std::string& query,
      const Rank& rank);
  // Follows the whole outline, not the matches, so the popover keeps its size while filtering.
  static double list_height(std::size_t headings, double row_height = kRowHeight);
  static double indent(std::uint8_t level);

 private:
  bool in_matches(const std::string& id) const;
  void select_first();

  std::vector<core_api::OutlineEntry> outline_;
  std::optional<std::string> current_;
  Rank rank_;
  std::function<void(const std::string&)> jump_;
  std::function<void()> dismiss_;
  runtime::Observable<std::string> query_;
  runtime::Observable<std::vector<core_api::OutlineEntry>> matches_;
  runtime::Observable<std::optional<std::string>> selection_;
};

}  // namespace quarnel::app::model

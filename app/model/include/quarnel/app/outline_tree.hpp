#pragma once
// The document's headings as a collapsible tree, and the set of headings to close so the
// outline shows up to a level.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quarnel/app/core_api.hpp"

namespace quarnel::app::model {

struct OutlineNode {
  std::string id;
  std::string title;
  std::uint8_t level = 0;
  // Absent, not empty, when nothing nests under the heading.
  std::optional<std::vector<OutlineNode>> children;
  friend bool operator==(const OutlineNode&, const OutlineNode&) = default;

  // A heading nests under the nearest earlier heading of a smaller level, however many
  // levels it skips; headings with no such ancestor are roots.
  static std::vector<OutlineNode> tree(const std::vector<core_api::OutlineEntry>& entries);
  // The ids of the headings with children at `level` or deeper: closing exactly these
  // shows the outline up to that level.
  static std::set<std::string> anchors(const std::vector<OutlineNode>& nodes, int level);
};

// The outline sidebar's own state: which headings are closed. Lives as long as the view.
class OutlineCollapse {
 public:
  const std::set<std::string>& collapsed() const { return collapsed_; }
  bool is_expanded(const std::string& id) const { return !collapsed_.contains(id); }
  void set_expanded(const std::string& id, bool expanded);
  // "Up to Level n"; 0 opens every level.
  void show_levels(const std::vector<core_api::OutlineEntry>& outline, int level);
  // Takes up a pending request from the controller and clears it, even with no headings.
  void take_request(std::optional<int>& request,
                    const std::vector<core_api::OutlineEntry>& outline);

 private:
  std::set<std::string> collapsed_;
};

}  // namespace quarnel::app::model

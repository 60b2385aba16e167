/*
 * Carries a box's flags across the parse as string pairs on alert nodes, and finishes the open
 * mark in the page's tag text. Flags collected per header line are matched to alerts by start
 * line, written as pairs, and later read back from the node alone.
 */
#include "quarnel/admonitions/admonitions.hpp"

namespace quarnel::admonitions {

namespace {
constexpr std::string_view kOpenMark = " data-open=\"\"";
constexpr std::string_view kOpen = " open=\"\"";
}  // namespace

constexpr std::string_view kCollapsible = "collapsible";
constexpr std::string_view kAnnotateKey = "annotate";

void set_flags(markdown::Arena& arena, markdown::Node* alert, const Flags& f) {
  if (f.state == State::Closed) markdown::set_pair(arena, alert, kCollapsible, "closed");
  if (f.state == State::Open) markdown::set_pair(arena, alert, kCollapsible, "open");
  if (f.annotate) markdown::set_pair(arena, alert, kAnnotateKey, "");
}

std::size_t mark_alerts(markdown::Arena& arena, markdown::Node* root, const FlagsMap& flags) {
  if (!root || flags.empty()) return 0;
  std::size_t marked = 0;
  for (markdown::Node* n = root; n; n = markdown::next_preorder(root, n)) {
    if (n->kind != markdown::NodeKind::Alert) continue;
    // Works because the rewrite is line for line: a box's alert starts on its header's line, the
    // key its flags were stored under.
    auto f = flags.find(static_cast<std::size_t>(n->pos.start_line));
    if (f == flags.end()) continue;
    set_flags(arena, n, f->second);
    ++marked;
  }
  return marked;
}

std::optional<Flags> flags(const markdown::Node* alert) {
  if (!alert || alert->kind != markdown::NodeKind::Alert) return std::nullopt;
  const std::optional<std::string_view> state = markdown::pair_of(alert, kCollapsible);
  const bool annotate = markdown::pair_of(alert, kAnnotateKey).has_value();
  if (!state && !annotate) return std::nullopt;
  Flags f;
  f.annotate = annotate;
  // A missing pair equals neither string, so an alert with only "annotate" reads as
  // NotCollapsible.
  f.state = state == "closed" ? State::Closed
            : state == "open" ? State::Open
                              : State::NotCollapsible;
  return f;
}

std::string finish(std::string_view attributes, bool epub) {
  // The mark counts only at the very end, and its leading space goes with it.
  if (attributes.size() <= 12 || !attributes.ends_with(kOpenMark)) return std::string(attributes);
  std::string out(attributes.substr(0, attributes.size() - kOpenMark.size()));
  if (!epub) out += kOpen;
  return out;
}

}  // namespace quarnel::admonitions

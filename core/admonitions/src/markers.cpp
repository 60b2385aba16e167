#include "quarnel/admonitions/admonitions.hpp"

namespace quarnel::admonitions {

namespace {
constexpr std::string_view kAnnotate = " annotate";
constexpr std::string_view kOpenMark = " data-open=\"\"";
constexpr std::string_view kOpen = " open=\"\"";
}  // namespace

std::string marker_text(const Flags& f) {
  std::string text(kMarkerPrefix);
  if (f.state == State::Closed) text += "closed";
  if (f.state == State::Open) text += "open";
  if (f.annotate) text += kAnnotate;
  return text;
}

std::size_t append_markers(markdown::Arena& arena, markdown::Node* root, const FlagsMap& flags) {
  if (!root || flags.empty()) return 0;
  std::size_t added = 0;
  for (markdown::Node* n = root; n; n = markdown::next_preorder(root, n)) {
    if (n->kind != markdown::NodeKind::Alert) continue;
    auto f = flags.find(static_cast<std::size_t>(n->pos.start_line));
    if (f == flags.end()) continue;
    markdown::Node* marker = arena.make(markdown::NodeKind::Raw, n->pos);
    marker->literal = arena.intern(marker_text(f->second));
    markdown::append_child(n, marker);
    ++added;
  }
  return added;
}

std::optional<Flags> flags(const markdown::Node* node) {
  if (!node || node->kind != markdown::NodeKind::Raw || node->literal.size() < 7 ||
      !node->literal.view().starts_with(kMarkerPrefix))
    return std::nullopt;
  std::string_view rest = node->literal.substr(7);
  Flags f;
  if (rest.size() >= kAnnotate.size() && rest.ends_with(kAnnotate)) {
    f.annotate = true;
    rest.remove_suffix(kAnnotate.size());
  }
  f.state = rest == "closed" ? State::Closed
            : rest == "open" ? State::Open
                             : State::NotCollapsible;
  return f;
}

std::string finish(std::string_view attributes, bool epub) {
  if (attributes.size() <= 12 || !attributes.ends_with(kOpenMark)) return std::string(attributes);
  std::string out(attributes.substr(0, attributes.size() - kOpenMark.size()));
  if (!epub) out += kOpen;
  return out;
}

}  // namespace quarnel::admonitions

// Link areas into annotations: a URI, a named destination or a page position, over the
// area's bounding rectangle on the page.

#include <algorithm>
#include <limits>

#include "context.hpp"
#include "links.hpp"
#include "morvane/library/model/link.hpp"

namespace morvane::pdf {

// The one place where the export reads a link item's destination, which layout has
// resolved already: a URL, a page position or an element's location.
std::optional<LinkTarget> read_link_target(const library::LinkItem& link,
                                           const library::Introspector* /*introspector*/) {
  const library::Destination& d = link.destination;
  if (const auto* url = std::get_if<library::Url>(&d.v))
    return LinkTarget{std::string(url->text.view())};
  if (const auto* loc = std::get_if<library::Location>(&d.v)) return LinkTarget{*loc};
  return LinkTarget{std::get<library::PagedPosition>(d.v)};
}

SourceResult<void> handle_link(FrameContext& fc, GlobalContext& gc, const library::LinkItem& link) {
  const auto target = read_link_target(link, gc.document.introspector.get());
  if (!target) return {};
  if (fc.kept_links != nullptr && fc.top() != nullptr)
    fc.kept_links->push_back(KeptLink{target->v, link.size, fc.top()->transform});
  return push_link(fc, gc, *target, link.size);
}

SourceResult<void> push_link(FrameContext& fc, GlobalContext& gc, const LinkTarget& target,
                             library::Size size) {
  const State* state = fc.top();
  if (state == nullptr) return std::unexpected(internal("empty graphics state stack"));
  pdfw::Link annotation;
  if (const auto* url = std::get_if<std::string>(&target.v)) {
    annotation.target = pdfw::Link::Target::Uri;
    annotation.uri_or_name = *url;
  } else {
    std::optional<library::DocumentPosition> pos;
    if (const auto* loc = std::get_if<library::Location>(&target.v)) {
      if (auto it = gc.destinations.find(*loc); it != gc.destinations.end()) {
        annotation.target = pdfw::Link::Target::Named;
        annotation.uri_or_name = it->second.name;
      } else {
        pos = position_of(gc, *loc);
      }
    } else {
      pos = std::get<library::DocumentPosition>(target.v);
    }
    if (pos) {
      const auto xyz = pos_to_xyz(gc.pages, *pos);
      if (!xyz) return {};  // its page is not exported
      annotation.target = pdfw::Link::Target::Xyz;
      annotation.xyz = *xyz;
    }
  }
  const library::Point corners[] = {
      {}, {size.x, Abs::zero()}, {Abs::zero(), size.y}, {size.x, size.y}};
  float x0 = std::numeric_limits<float>::infinity(), y0 = x0;
  float x1 = -x0, y1 = -x0;
  for (const auto& c : corners) {
    const auto p = to_writer(library::transform(c, state->transform));
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  annotation.rect = {x0, y0, x1, y1};
  const auto tag = gc.tags ? gc.tags->current_link() : std::nullopt;
  // Assistive technology reads an annotation by its contents: the link's own text.
  if (tag) annotation.contents = gc.tags->alt_of(*tag);
  // Room for a page of notes' links at once, rather than grown (and moved) from one.
  if (fc.links.empty()) fc.links.reserve(32);
  fc.links.push_back(LinkAnnotation{{annotation.rect}, std::move(annotation), tag});
  return {};
}

}  // namespace morvane::pdf

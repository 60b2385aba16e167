// Presenting, the page's strings, the reading theme and zoom.

#include <cmath>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/reading_theme.hpp"

namespace quarnel::app::model {

using M = page_bridge::PageMethod;

void PreviewController::toggle_presenting() {
  const bool now = !is_presenting.peek();
  // Set before send_theme at the end, because theme_payload reads it to resolve the theme for
  // presenting.
  is_presenting.set(now);
  if (now) {
    comparison.reset();  // ends without recording a review
    // Saved before the sidebar is hidden below. Leaving restores this value, so sidebar changes
    // made while presenting are lost.
    sidebar_before_presenting = column_visibility.peek();
    find.hide();
    call_page(page_bridge::PageCall(M::find_clear));
    column_visibility.set(ColumnVisibility::detail_only);
  } else if (sidebar_before_presenting) {
    column_visibility.set(*sidebar_before_presenting);
  }
  call_page(page_bridge::PageCall(M::set_presenting, {{"on", now}}));
  send_theme(false);
}

void PreviewController::present_step(std::int64_t direction) {
  call_page(page_bridge::PageCall(M::present_step, {{"direction", direction}}));
}

// Counted texts come in pairs, One and Other, and {n} goes to the page unfilled.
std::map<std::string, std::string> PreviewController::page_strings() {
  return {
      {"belowOne", "\u2193 1 change below"},
      {"belowOther", "\u2193 {n} changes below"},
      {"aboveOne", "\u2191 1 change above"},
      {"aboveOther", "\u2191 {n} changes above"},
      {"updatedOne", "Updated: 1 change"},
      {"updatedOther", "Updated: {n} changes"},
      {"updatedBelow", ", {n} below"},
      {"removed", "Removed"},
      {"previously", "Previously"},
      {"showPrevious", "Show previous wording"},
      {"changed", "Changed"},
      {"added", "New"},
  };
}

std::optional<std::string> PreviewController::resolved_theme_id(bool dark, bool presenting) const {
  const ThemeCatalog& themes = s_.themes;
  return settings::reading_theme::resolve(
      s_.defaults, dark, presenting,
      [&themes](const std::string& id) { return themes.contains(id) && themes.css(id); });
}

std::optional<page_bridge::ThemePayload> PreviewController::theme_payload() const {
  const auto id = resolved_theme_id(appearance_is_dark_, is_presenting.peek());
  if (!id) return std::nullopt;
  auto summary = s_.themes.summary(*id);
  auto css = s_.themes.css(*id);
  if (!summary || !css) return std::nullopt;
  return page_bridge::ThemePayload{*id, summary->kind, std::move(*css), summary->effect};
}

void PreviewController::send_theme(bool force) {
  if (!page_loaded_) return;
  auto payload = theme_payload();
  // A payload equal to the one last sent is skipped unless forced. Having no theme is a state too
  // and is sent as an empty value, so the page drops the theme it had.
  if (!page_bridge::PageSent::changed(sent_.theme, payload, force)) return;
  if (payload)
    call_page(page_bridge::PageCall(
        M::set_theme, {{"theme", page_bridge::PageValue{{"id", payload->id},
                                                        {"kind", payload->kind},
                                                        {"css", payload->css},
                                                        {"effect", payload->effect}}}}));
  else
    call_page(page_bridge::PageCall(M::set_theme, {{"value", std::nullopt}}));
}

bool PreviewController::can_zoom_in() const {
  // The 0.001 margin absorbs rounding: 2.9995 already counts as the maximum, since 3.0005 is not
  // below 3.
  return !is_exporting_image.peek() && zoom.peek() + 0.001 < 3;
}
bool PreviewController::can_zoom_out() const {
  return !is_exporting_image.peek() && zoom.peek() - 0.001 > 0.5;
}

namespace {
// Takes the first larger step, and step_below the last smaller one, so both rely on kZoomSteps
// being in ascending order. With steps 1 and 1.25, a zoom of 1.1 goes up to 1.25 or down to 1.
std::optional<double> step_above(double z) {
  for (double s : PreviewController::kZoomSteps)
    if (s > z + 0.001) return s;
  return std::nullopt;
}
std::optional<double> step_below(double z) {
  std::optional<double> found;
  for (double s : PreviewController::kZoomSteps)
    if (s < z - 0.001) found = s;
  return found;
}
}  // namespace

void PreviewController::zoom_in() {
  if (auto s = step_above(zoom.peek())) set_zoom(*s);
}

void PreviewController::zoom_out() {
  if (auto s = step_below(zoom.peek())) set_zoom(*s);
}

void PreviewController::set_zoom(double wanted) {
  // std::clamp would let NaN through, and it would then be stored and saved.
  if (std::isnan(wanted)) return;
  const double z = std::clamp(wanted, 0.5, 3.0);
  // Compared after clamping, so asking for 4 while at 3 changes nothing and saves nothing.
  if (z == zoom.peek() || is_exporting_image.peek()) return;
  zoom.set(z);
  zoom_changes.set(zoom_changes.peek() + 1);
  s_.defaults.set_number(settings::defaults::key::default_zoom, z);
  if (auto view = web_view_.lock()) {
    // The order matters: the page holds its anchor, the zoom changes, then the anchor is released,
    // so the reading position is pinned across the new layout. Without a view the zoom is still
    // stored, and attach applies it later.
    call_page(page_bridge::PageCall(M::hold_anchor));
    view->set_page_zoom(z);
    call_page(page_bridge::PageCall(M::release_anchor));
    send_display(false);
  }
}

void PinchZoom::add(double delta, PreviewController& c) {
  // Small pinch movements add up until they pass kStep in either direction, then cause one zoom
  // step. Travel restarts at zero, so a single delta of three times kStep still moves one step and
  // the excess is discarded.
  travel += delta;
  if (travel > kStep) {
    for (double s : PreviewController::kZoomSteps)
      if (s > c.zoom.peek() + 0.001) {
        c.set_zoom(s);
        // Needed because set_zoom changes the zoom this loop compares with: without it, each
        // following step would be larger again and the zoom would run to the top. Going down, the
        // step is picked first and applied after the loop.
        break;
      }
    travel = 0;
  } else if (travel < -kStep) {
    std::optional<double> below;
    for (double s : PreviewController::kZoomSteps)
      if (s < c.zoom.peek() - 0.001) below = s;
    if (below) c.set_zoom(*below);
    travel = 0;
  }
}

}  // namespace quarnel::app::model

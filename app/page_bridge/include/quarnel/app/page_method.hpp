#pragma once
// The functions of the page's global `quarnelView` object, in their fixed order. The name
// of each is the exact text the page knows it by.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarnel::app::page_bridge {

enum class PageMethod : std::uint8_t {
  apply,
  set_remote_images,
  set_theme,
  set_accent,
  set_reading,
  set_code_options,
  set_table_options,
  set_presenting,
  set_diagrams_enabled,
  refresh_charts,
  reload_images,
  images_changed,
  set_tabs,
  find,
  find_step,
  find_clear,
  scroll_to_line,
  restore_position,
  scroll_to_anchor,
  reveal_note,
  present_step,
  highlight_reading,
  highlight_reading_word,
  follow_reading,
  step_unread,
  step_compare,
  set_compare,
  clear_compare,
  fold_at_reading,
  hold_anchor,
  release_anchor,
  set_display,
  set_pill_shown,
  set_language,
  begin_snapshot,
  end_snapshot,
  snapshot_show,
  reading_position,
  selection_note,
  selection_text,
  copy_at_reading,
  annotate_reading_block,
  annotate_selected_block,
  key_message,
  show_link_preview,
  pinch_diagram,
  unlink_code_ref,
  clear_changes,
  clear_unread,
  set_notes,
  set_change_hold,
  set_active,
  set_annotatable,
  set_key_timeout,
  set_keymap,
  set_strings,
};

inline constexpr std::size_t kPageMethodCount = 56;

// Every method, in declaration order.
const std::array<PageMethod, kPageMethodCount>& all_page_methods();

// The page's name for the method ("setRemoteImages").
std::string_view name(PageMethod m);

// The method of that exact name; none for any other text.
std::optional<PageMethod> page_method_named(std::string_view name);

}  // namespace quarnel::app::page_bridge

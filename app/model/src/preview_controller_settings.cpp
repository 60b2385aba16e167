// What the page is sent when it has loaded and whenever a live setting changes.

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/keyboard_navigation.hpp"
#include "quarnel/app/platform_services.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/reading_style.hpp"

namespace quarnel::app::model {

namespace key = settings::defaults::key;
using M = page_bridge::PageMethod;

namespace {

// Starting from an explicit object makes an empty map reach the page as an empty object instead of
// null.
page_bridge::PageValue to_page(const std::map<std::string, std::string>& m) {
  page_bridge::PageValue v = page_bridge::PageValue::object();
  for (const auto& [k, value] : m) v[k] = value;
  return v;
}

page_bridge::PageValue to_page(const std::map<std::string, bool>& m) {
  page_bridge::PageValue v = page_bridge::PageValue::object();
  for (const auto& [k, value] : m) v[k] = value;
  return v;
}

// The enumerator's number is the index into the table, so the names have to stand in the order in
// which NoteAction declares its values. A value added or moved there needs the same change here.
// The NoteStatus table below follows the same rule.
std::string_view raw_value(core_api::NoteAction a) {
  constexpr std::string_view names[] = {"fix",      "simplify",    "expand", "verify",
                                        "question", "restructure", "keep",   "note"};
  return names[static_cast<int>(a)];
}

std::string_view raw_value(core_api::NoteStatus s) {
  constexpr std::string_view names[] = {"open", "addressed", "accepted"};
  return names[static_cast<int>(s)];
}

std::set<std::string> installed_families(const settings::DefaultsStore& d) {
  // Listed families, widened by a chosen one the listing misses but the system can load.
  auto& fonts = page_bridge::platform::services();
  auto names = fonts.installed_font_family_names();
  for (auto k : {key::body_font_family, key::code_font_family}) {
    const std::string family = d.string(k).value_or("");
    // The tests run from cheap to costly: the system is asked to load a family only when one is
    // set and the listing lacks it.
    if (!family.empty() && !names.contains(family) && fonts.can_load_font_family(family))
      names.insert(family);
  }
  return names;
}

}  // namespace

// Sends the accent for the current appearance in both its light and dark form. With no web view
// left there is nobody to call, unless page_call_override is set to take the calls. Unlike
// send_display it keeps no last value to compare with, so each call that passes the first check
// goes out.
void PreviewController::send_accent() {
  if (web_view_.expired() && !page_call_override) return;
  const auto accent = settings::accent_color::current(s_.desktop.appearance());
  call_page(page_bridge::PageCall(M::set_accent, {{"light", accent.light}, {"dark", accent.dark}}));
}

// Brings a newly loaded page up to date. page_loaded_ has to be set first, because
// send_change_hold, send_reading, send_keymap and send_notes return while it is false. The forced
// sends matter after a reload: sent_ may still hold values that the previous page received and
// this one has not.
void PreviewController::page_did_load() {
  page_loaded_ = true;
  if (diagrams_disabled.peek())
    call_page(page_bridge::PageCall(M::set_diagrams_enabled, {{"value", false}}));
  if (is_presenting.peek()) call_page(page_bridge::PageCall(M::set_presenting, {{"on", true}}));
  send_accent();
  send_theme(true);
  // Taken before the settings below are read. A setting that changes after this point then differs
  // from the snapshot, and live_settings_may_have_changed picks it up.
  live_settings_ = live_settings_snapshot();
  send_change_hold(true);
  send_reading(true);
  send_keymap(true);
  call_page(page_bridge::PageCall(M::set_key_timeout,
                                  {{"ms", settings::saved_key_timeout_ms(s_.defaults)}}));
  // send_language can also announce that there is no language; a page that has just loaded is
  // spared that call.
  if (document_language_) send_language();
  if (settings::saved_remote_images(s_.defaults) == settings::RemoteImagesSetting::always) {
    ++remote_image_loads_;
    call_page(page_bridge::PageCall(M::set_remote_images, {{"value", true}}));
  }
  send_notes();
  if (notes_read_only()) call_page(page_bridge::PageCall(M::set_annotatable, {{"on", false}}));
  call_page(page_bridge::PageCall(M::set_strings, {{"strings", to_page(page_strings())}}));
}

std::map<std::string, std::string> PreviewController::live_settings_snapshot() const {
  return s_.defaults.snapshot(settings::defaults::key::live_preview);
}

// Compares the live preview settings as a whole with the last snapshot, so a notice about some
// other setting ends here without a call to the page. After a difference the senders run unforced
// and each filters its own values: if only the pill setting moved, the reading variables are not
// sent again. The key timeout has no such filter here and goes out on each difference.
void PreviewController::live_settings_may_have_changed() {
  auto snapshot = live_settings_snapshot();
  // Before the first load there is no snapshot, which counts as a difference. The senders that
  // check page_loaded_ then return before they touch sent_, so nothing is noted as sent that was
  // not.
  if (live_settings_ && *live_settings_ == snapshot) return;
  live_settings_ = std::move(snapshot);
  ++live_settings_refreshes_;
  send_change_hold(false);
  send_reading(false);
  send_theme(false);
  send_keymap(false);
  call_page(page_bridge::PageCall(M::set_key_timeout,
                                  {{"ms", settings::saved_key_timeout_ms(s_.defaults)}}));
}

// The pill and the highlight hold are compared separately, so a change in one does not send the
// other again.
void PreviewController::send_change_hold(bool force) {
  if (!page_loaded_) return;
  const bool pill = s_.defaults.bool_for_key(key::changes_show_pill, true);
  if (page_bridge::PageSent::changed(sent_.pill, pill, force))
    call_page(page_bridge::PageCall(M::set_pill_shown, {{"on", pill}}));
  const auto hold = settings::saved_change_highlight(s_.defaults);
  if (page_bridge::PageSent::changed(sent_.change_hold, hold, force))
    call_page(page_bridge::PageCall(M::set_change_hold, {{"hold", std::string(raw_value(hold))}}));
}

// Code options, table options, display flags and style variables each have their own kept value in
// sent_, and only the groups that differ are sent, or all of them when forced.
void PreviewController::send_reading(bool force) {
  if (!page_loaded_) return;
  auto code = settings::code_options::values(s_.defaults);
  if (page_bridge::PageSent::changed(sent_.code_options, code, force))
    call_page(page_bridge::PageCall(M::set_code_options, {{"options", to_page(code)}}));
  // The effective table options depend on the document's own tables as well as on the defaults, so
  // they can change with the document while the settings stay the same.
  auto tables = settings::table_settings::effective(s_.defaults, document_tables_.peek());
  if (page_bridge::PageSent::changed(sent_.tables, tables, force))
    call_page(page_bridge::PageCall(M::set_table_options, {{"options", to_page(tables)}}));
  const auto& d = s_.defaults;
  // The families are passed as a function, so the font listing and the load checks run only if
  // variables asks for them.
  auto variables = settings::reading_style::variables(
      d, [&d] { return installed_families(d); }, settings::SystemText::standard());
  // The large text flag is derived from the base text size, which is a reading setting, so the
  // display flags are worked out again along with the reading style.
  send_display(force);
  if (page_bridge::PageSent::changed(sent_.reading, variables, force))
    call_page(page_bridge::PageCall(M::set_reading, {{"variables", to_page(variables)}}));
}

// The flags depend on the zoom and on the desktop's transparency setting besides the defaults. A
// change in either of those needs its own call here, since comparing the defaults does not reveal
// it.
void PreviewController::send_display(bool force) {
  if (!page_loaded_) return;
  const double points =
      settings::reading_style::base_points(s_.defaults, settings::SystemText::standard());
  const settings::DisplayFlags flags{s_.desktop.reduce_transparency(),
                                     settings::DisplayFlags::large_text_for(points, zoom.peek())};
  if (page_bridge::PageSent::changed(sent_.display, flags, force))
    call_page(page_bridge::PageCall(
        M::set_display,
        {{"state", page_bridge::PageValue{{"reduceTransparency", flags.reduce_transparency},
                                          {"largeText", flags.large_text}}}}));
}

// The saved style is what gets compared, not the JSON built from it, so the keymap is generated
// only when it is about to be sent. If keymap_json yields nothing the call is still made, with no
// value for json.
void PreviewController::send_keymap(bool force) {
  if (!page_loaded_) return;
  const auto style = settings::saved_keyboard_navigation(s_.defaults);
  if (!page_bridge::PageSent::changed(sent_.keymap, style, force)) return;
  auto json = settings::keymap_json(style, s_.core);
  call_page(page_bridge::PageCall(
      M::set_keymap,
      {{"json", json ? std::optional<page_bridge::PageValue>(*json) : std::nullopt}}));
}

// A document without a language still causes a call, with the tag left unset, so that the page
// hears of the change from a document that had one. There is no check of page_loaded_ here.
void PreviewController::send_language() {
  call_page(page_bridge::PageCall(
      M::set_language,
      {{"tag", document_language_ ? std::optional<page_bridge::PageValue>(*document_language_)
                                  : std::nullopt}}));
}

// Sends the complete list each time instead of the differences. With no notes the page gets an
// empty array, not silence, so notes it was sent earlier can be dropped.
void PreviewController::send_notes() {
  if (!page_loaded_) return;
  page_bridge::PageValue list = page_bridge::PageValue::array();
  for (const auto& n : notes.peek()) {
    list.push_back({{"id", n.id},
                    {"kind", n.kind == core_api::NoteKind::block ? "block" : "text"},
                    {"action", std::string(raw_value(n.action))},
                    {"status", std::string(raw_value(n.status))},
                    {"orphaned", n.orphaned},
                    {"quote", n.quote},
                    {"startLine", n.start_line},
                    {"endLine", n.end_line}});
  }
  call_page(page_bridge::PageCall(M::set_notes, {{"notes", std::move(list)}}));
}

}  // namespace quarnel::app::model

// RealCore's exports: the document typeset by the core's own engine.

#include "convert.hpp"
#include "quarnel/app/real_core.hpp"

namespace quarnel::app::core_bindings {

namespace b = bindings;
using namespace convert;

core_api::CoreResult<std::string> RealCore::export_pdf(
    const std::string& document, const std::string& markdown,
    const std::optional<std::string>& preset,
    const std::vector<core_api::SettingOverride>& overrides,
    const std::vector<core_api::RenderedDiagram>& diagrams,
    const std::optional<core_api::PdfNotes>& notes) {
  // The binding of an operation the library lacks ends the process: ask first.
  if (b::entries().func_export_pdf == nullptr)
    return core_api::StubCore::export_pdf(document, markdown, preset, overrides, diagrams, notes);
  // Without notes the optional stays empty and is passed on like that, which differs from sending
  // notes with all parts unset.
  std::optional<b::PdfNotes> wire_notes;
  if (notes) wire_notes = b::PdfNotes{notes->mine, notes->repository, notes->open_only};
  auto r = b::export_pdf(document, markdown, preset, to(overrides), to(diagrams), wire_notes);
  if (!r) return failed<std::string>(r.error());
  // The PDF comes back as bytes and is returned in a string. The range constructor keeps zero
  // bytes, so callers must go by size() and not treat the result as zero-terminated text.
  return std::string(r->begin(), r->end());
}

namespace {

// Takes the list by rvalue and empties it; order is kept, so a menu shows the choices as the core
// lists them.
std::vector<core_api::ExportChoice> choices(std::vector<b::ExportChoice>&& in) {
  std::vector<core_api::ExportChoice> out;
  out.reserve(in.size());
  for (auto& c : in) out.push_back({std::move(c.id), std::move(c.title)});
  return out;
}

// The reverse of the to overload for setting overrides, which copies; this one moves, because the
// wire list is not needed again.
std::vector<core_api::SettingOverride> overrides_of(std::vector<b::SettingOverride>&& in) {
  std::vector<core_api::SettingOverride> out;
  out.reserve(in.size());
  for (auto& o : in) out.push_back({std::move(o.key), std::move(o.value)});
  return out;
}

// Copies bytes into a string one for one, zero bytes included. No text conversion takes place,
// which a packed file format depends on.
std::string bytes_text(const b::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

// Each call below asks first whether the library has the operation: the binding of one it
// lacks ends the process.

core_api::CoreResult<std::string> RealCore::export_docx(
    const std::string& document, const std::string& markdown,
    const std::optional<std::string>& preset,
    const std::vector<core_api::SettingOverride>& overrides,
    const std::vector<core_api::RenderedDiagram>& diagrams) {
  if (b::entries().func_export_docx == nullptr)
    return core_api::StubCore::export_docx(document, markdown, preset, overrides, diagrams);
  // Overrides and diagrams are converted in the argument list, and the temporaries last until the
  // call is over.
  auto r = b::export_docx(document, markdown, preset, to(overrides), to(diagrams));
  if (!r) return failed<std::string>(r.error());
  return bytes_text(*r);
}

core_api::CoreResult<std::string> RealCore::export_epub(
    const std::string& document, const std::string& markdown,
    const std::optional<std::string>& preset,
    const std::vector<core_api::SettingOverride>& overrides,
    const std::vector<core_api::RenderedDiagram>& diagrams) {
  if (b::entries().func_export_epub == nullptr)
    return core_api::StubCore::export_epub(document, markdown, preset, overrides, diagrams);
  auto r = b::export_epub(document, markdown, preset, to(overrides), to(diagrams));
  if (!r) return failed<std::string>(r.error());
  // Like the other packed formats, the book is returned as raw bytes in a string, to be written
  // out in binary mode.
  return bytes_text(*r);
}

core_api::CoreResult<std::string> RealCore::export_html(
    const std::string& document, const std::string& markdown,
    const std::optional<std::string>& preset,
    const std::vector<core_api::SettingOverride>& overrides,
    const std::vector<core_api::RenderedDiagram>& diagrams,
    const std::optional<core_api::HtmlReadingTheme>& reading_theme) {
  if (b::entries().func_export_html == nullptr)
    return core_api::StubCore::export_html(document, markdown, preset, overrides, diagrams,
                                           reading_theme);
  // Stays empty when no reading theme was asked for, so the core can tell that from a chosen
  // theme.
  std::optional<b::HtmlReadingTheme> wire;
  if (reading_theme) {
    // The app's record has room for a fixed theme and for a light and dark pair, while the wire
    // variant holds one or the other. A fixed theme wins: if fixed, light and dark are all set,
    // only fixed is sent.
    if (reading_theme->fixed)
      wire = b::HtmlReadingTheme{b::HtmlReadingTheme::Fixed{*reading_theme->fixed}};
    else
      wire =
          b::HtmlReadingTheme{b::HtmlReadingTheme::Pair{reading_theme->light, reading_theme->dark}};
  }
  auto r = b::export_html(document, markdown, preset, to(overrides), to(diagrams), wire);
  if (!r) return failed<std::string>(r.error());
  // HTML is text on the wire as well, so it is moved out directly and needs no bytes_text.
  return std::move(*r);
}

// Describes an export without producing it: the preset, theme and paper in effect, the page texts,
// and the values behind them.
core_api::CoreResult<core_api::ExportPreview> RealCore::export_preview(
    const std::string& document, const std::string& markdown,
    const std::optional<std::string>& preset,
    const std::vector<core_api::SettingOverride>& overrides) {
  if (b::entries().func_export_preview == nullptr)
    return core_api::StubCore::export_preview(document, markdown, preset, overrides);
  auto r = b::export_preview(document, markdown, preset, to(overrides));
  if (!r) return failed<core_api::ExportPreview>(r.error());
  core_api::ExportPreview out;
  out.preset = std::move(r->preset);
  out.presets = std::move(r->presets);
  out.theme = std::move(r->theme);
  out.paper = std::move(r->paper);
  out.header = std::move(r->header);
  out.footer = std::move(r->footer);
  out.watermark = std::move(r->watermark);
  for (auto& v : r->values) out.values.push_back({std::move(v.key), std::move(v.value)});
  out.warnings = std::move(r->warnings);
  // A refusal is part of a successful result. A caller that checks only for an error would miss
  // it.
  out.refusal = std::move(r->refusal);
  out.sources = std::move(r->sources);
  return out;
}

core_api::ExportMenus RealCore::export_menus() {
  if (b::entries().func_export_menus == nullptr) return core_api::StubCore::export_menus();
  auto m = b::export_menus();
  // The three lists have the same type and are placed by position, so exchanging two of them would
  // compile and fill the wrong menus. Each is moved out of m separately.
  return {choices(std::move(m.presets)), choices(std::move(m.themes)),
          choices(std::move(m.papers))};
}

core_api::CoreResult<std::vector<core_api::DiagramSource>> RealCore::export_diagram_sources(
    const std::string& markdown, const std::optional<std::string>& document) {
  if (b::entries().func_export_diagram_sources == nullptr)
    return core_api::StubCore::export_diagram_sources(markdown, document);
  auto r = b::export_diagram_sources(markdown, document);
  if (!r) return failed<std::vector<core_api::DiagramSource>>(r.error());
  std::vector<core_api::DiagramSource> out;
  out.reserve(r->size());
  // Uses the single-record conversion, so the order of the diagrams in the document's list is
  // kept.
  for (auto& d : *r) out.push_back(from(std::move(d)));
  return out;
}

// Gives nullopt both when the library lacks the operation and when the call yields no diagram.
// Callers can treat the two alike and draw the diagram anew. The stub is not asked here.
std::optional<core_api::RenderedDiagram> RealCore::read_cached_diagram(const std::string& dir,
                                                                       const std::string& hash) {
  if (b::entries().func_read_cached_diagram == nullptr) return std::nullopt;
  auto r = b::read_cached_diagram(dir, hash);
  if (!r) return std::nullopt;
  // The reverse of the png step in to: bytes become a string, and an absent png stays absent
  // instead of turning into an empty one.
  std::optional<std::string> png;
  if (r->png) png.emplace(r->png->begin(), r->png->end());
  return core_api::RenderedDiagram{std::move(r->hash), std::move(r->svg), std::move(png), r->width,
                                   r->height};
}

void RealCore::write_cached_diagram(const std::string& dir,
                                    const core_api::RenderedDiagram& diagram) {
  // Without the operation the call does nothing and says nothing, so callers must not count on the
  // diagram being found later.
  if (b::entries().func_write_cached_diagram == nullptr) return;
  // The conversion exists for lists only, so the diagram is wrapped in a list of one. One element
  // in gives one out, which is why front() is valid. The wire list is a named local and outlives
  // the call.
  auto wire = to(std::vector<core_api::RenderedDiagram>{diagram});
  b::write_cached_diagram(dir, wire.front());
}

void RealCore::prune_diagram_cache(const std::string& dir) {
  // Pruning is optional upkeep: with no entry for it the directory is left as it is.
  if (b::entries().func_prune_diagram_cache == nullptr) return;
  b::prune_diagram_cache(dir);
}

// Returns the settings of a preset in the form that the export calls take as overrides.
std::vector<core_api::SettingOverride> RealCore::builtin_preset(const std::string& name) {
  if (b::entries().func_builtin_preset == nullptr) return core_api::StubCore::builtin_preset(name);
  return overrides_of(b::builtin_preset(name));
}

bool RealCore::is_builtin_preset(const std::string& name) {
  if (b::entries().func_is_builtin_preset == nullptr)
    return core_api::StubCore::is_builtin_preset(name);
  return b::is_builtin_preset(name);
}

std::string RealCore::preset_title(const std::string& name) {
  if (b::entries().func_preset_title == nullptr) return core_api::StubCore::preset_title(name);
  return b::preset_title(name);
}

// Reads presets from text; write_user_presets makes text from presets. A failure of the parse is
// returned as an error and no partial list is handed out.
core_api::CoreResult<std::vector<core_api::UserPreset>> RealCore::parse_user_presets(
    const std::string& text) {
  if (b::entries().func_parse_user_presets == nullptr)
    return core_api::StubCore::parse_user_presets(text);
  auto r = b::parse_user_presets(text);
  if (!r) return failed<std::vector<core_api::UserPreset>>(r.error());
  std::vector<core_api::UserPreset> out;
  // Each preset carries its own list of settings, so the inner list goes through overrides_of
  // while the name is moved.
  for (auto& p : *r) out.push_back({std::move(p.name), overrides_of(std::move(p.values))});
  return out;
}

std::string RealCore::write_user_presets(const std::vector<core_api::UserPreset>& presets) {
  if (b::entries().func_write_user_presets == nullptr)
    return core_api::StubCore::write_user_presets(presets);
  std::vector<b::UserPreset> wire;
  wire.reserve(presets.size());
  // The caller's presets are const, so names and settings are copied here, not moved.
  for (const auto& p : presets) wire.push_back({p.name, to(p.values)});
  return b::write_user_presets(wire);
}

void RealCore::set_user_config(const std::optional<std::string>& text) {
  // Without the operation the text is dropped silently. With it, nullopt is passed on as such and
  // stays distinct from an empty text.
  if (b::entries().func_set_user_config == nullptr) return;
  b::set_user_config(text);
}

bool RealCore::is_asciidoc(const std::string& path) {
  if (b::entries().func_is_asciidoc == nullptr) return core_api::StubCore::is_asciidoc(path);
  return b::is_asciidoc(path);
}

// The name is returned as the core or the stub gives it; nothing is added or checked on the way,
// so both answers have to meet the caller's needs.
std::string RealCore::safe_file_name(const std::string& raw) {
  if (b::entries().func_safe_file_name == nullptr) return core_api::StubCore::safe_file_name(raw);
  return b::safe_file_name(raw);
}

// An absent result passes through unchanged, so callers must test the optional before they use the
// text; an empty string is a different answer from nullopt.
std::optional<std::string> RealCore::review_sidecar_text(const std::string& document) {
  if (b::entries().func_review_sidecar_text == nullptr)
    return core_api::StubCore::review_sidecar_text(document);
  return b::review_sidecar_text(document);
}

}  // namespace quarnel::app::core_bindings

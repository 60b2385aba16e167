// Exporting one document, and what the export sheet asks of the core without exporting:
// the preview of the settings, the fixed menus, the presets and the drawn-diagram cache.

#include <filesystem>
#include <utility>

#include "convert.hpp"
#include "ffi_bodies.hpp"
#include "quarnel/export/diagram_cache.hpp"
#include "quarnel/export/docx.hpp"
#include "quarnel/export/operations.hpp"
#include "quarnel/ffi/errors.hpp"
#include "quarnel/pdf/pdf.hpp"
#include "quarnel/remote/mirror_provenance.hpp"
#include "quarnel/review/model.hpp"
#include "quarnel/settings/settings.hpp"

namespace quarnel::ffi::exports {

namespace fs = std::filesystem;
namespace ops = ::quarnel::exports::ops;

namespace {

// Documents inside local copies of remote repositories take their facts from the copy; the
// library sets the lookup as it loads, before any call can resolve settings.
[[maybe_unused]] const bool mirror_lookup_set =
    (::quarnel::settings::set_mirror_lookup(::quarnel::remote::mirror_provenance), true);

// Moves the strings out of the caller's vector, which keeps its length but loses its contents.
// Each vector can therefore be converted only once; the exports call this on their own by-value
// parameters, so nothing outside is emptied.
std::vector<ops::SettingOverride> settings_of(std::vector<SettingOverride>& overrides) {
  std::vector<ops::SettingOverride> out;
  out.reserve(overrides.size());
  for (auto& o : overrides) out.push_back({std::move(o.key), std::move(o.value)});
  return out;
}

// The opposite direction of settings_of. It takes an rvalue because the entries are moved out, so
// a caller has to give up a named vector with std::move.
std::vector<SettingOverride> overrides_of(std::vector<ops::SettingOverride>&& settings) {
  std::vector<SettingOverride> out;
  out.reserve(settings.size());
  for (auto& s : settings) out.push_back({std::move(s.key), std::move(s.value)});
  return out;
}

// Splits the flat record into the cache key (the hash) and the drawing itself. The PNG changes
// from a byte vector to a string of the same bytes; an absent PNG stays absent, while a present
// but empty one stays present.
ops::KeyedDiagram drawing_of(RenderedDiagram&& d) {
  std::optional<std::string> png;
  if (d.png) png.emplace(d.png->begin(), d.png->end());
  return {std::move(d.hash), {std::move(d.svg), std::move(png), d.width, d.height}};
}

std::vector<ops::KeyedDiagram> drawings_of(std::vector<RenderedDiagram>& diagrams) {
  std::vector<ops::KeyedDiagram> out;
  out.reserve(diagrams.size());
  for (auto& d : diagrams) out.push_back(drawing_of(std::move(d)));
  return out;
}

// Only ExportRefused keeps a case of its own, so a front end can tell a refusal from a failure.
// Every other kind is reported as Export, with the message as the only detail.
Error error_of(ops::OpError&& e) {
  return make_error(e.kind == ops::OpError::Kind::ExportRefused ? Error::Case::ExportRefused
                                                                : Error::Case::Export,
                    std::move(e.message));
}

// Copies by iterator and not as a C string, so zero bytes inside a binary package are kept.
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

Result<Bytes> export_epub(std::string document, std::string markdown,
                          std::optional<std::string> preset, std::vector<SettingOverride> overrides,
                          std::vector<RenderedDiagram> diagrams) {
  // The same path serves EPUB and DOCX: convert settings and drawings, let the operation build the
  // package as a string, then return either the mapped error or the bytes. The lambda captures by
  // reference, which holds because it runs before the parameters go away.
  return guarded([&]() -> Result<Bytes> {
    auto book =
        ops::export_epub(document, markdown, preset, settings_of(overrides), drawings_of(diagrams));
    if (!book) return std::unexpected(error_of(std::move(book.error())));
    return bytes_of(*book);
  });
}

Result<Bytes> export_pdf(std::string document, std::string markdown,
                         std::optional<std::string> preset, std::vector<SettingOverride> overrides,
                         std::vector<RenderedDiagram> diagrams, std::optional<PdfNotes> notes) {
  return guarded([&]() -> Result<Bytes> {
    // Stays empty when the caller passes no notes. That differs from a selection without reviews,
    // which is turned into an error below and never reaches the exporter.
    std::optional<::quarnel::exports::NoteSelection> selection;
    if (notes) {
      // A sidecar that does not parse counts as absent; with neither the export would
      // print nothing the user asked for.
      selection.emplace();
      selection->open_only = notes->openOnly;
      // Pointers to the optional texts avoid copying the sidecars. The array order is also the
      // order of the reviews in the selection: the user's own first, then the repository's.
      const std::pair<const std::optional<std::string>*, ::quarnel::exports::notes::NoteOrigin>
          sidecars[] = {{&notes->mine, ::quarnel::exports::notes::NoteOrigin::Mine},
                        {&notes->repository, ::quarnel::exports::notes::NoteOrigin::Repository}};
      // Each sidecar is tried on its own. If mine parses and the repository's does not, the
      // selection holds one review and the export goes ahead.
      for (const auto& [text, origin] : sidecars)
        if (*text)
          if (auto review = ::quarnel::review::Review::parse(**text))
            selection->reviews.emplace_back(std::move(*review), origin);
      if (selection->reviews.empty())
        return std::unexpected(make_error(
            Error::Case::Export,
            "The review notes couldn't be read; export again once they show in the Notes tab."));
    }
    ::quarnel::exports::ExportOptions options = ops::export_options(
        document, markdown, preset, settings_of(overrides), drawings_of(diagrams));
    // The notes are not among the arguments of export_options, so they are added to the finished
    // options. This has to come before the export call, which reads them from there.
    options.notes = std::move(selection);
    auto pdf = ::quarnel::pdf::export_pdf(markdown, options);
    // The PDF exporter has its own error type. It is turned into an OpError first, so that
    // error_of decides between refused and failed just as for the other formats.
    if (!pdf) return std::unexpected(error_of(ops::from_export_error(pdf.error())));
    return std::move(*pdf);
  });
}

Result<Bytes> export_docx(std::string document, std::string markdown,
                          std::optional<std::string> preset, std::vector<SettingOverride> overrides,
                          std::vector<RenderedDiagram> diagrams) {
  return guarded([&]() -> Result<Bytes> {
    auto package =
        ops::export_docx(document, markdown, preset, settings_of(overrides), drawings_of(diagrams));
    if (!package) return std::unexpected(error_of(std::move(package.error())));
    return bytes_of(*package);
  });
}

Result<std::string> export_html(std::string document, std::string markdown,
                                std::optional<std::string> preset,
                                std::vector<SettingOverride> overrides,
                                std::vector<RenderedDiagram> diagrams,
                                std::optional<HtmlReadingTheme> reading_theme) {
  return guarded([&]() -> Result<std::string> {
    // Left empty when no reading theme is given, and passed on that way, so the operation itself
    // sees that none was chosen.
    std::optional<ops::ReadingTheme> theme;
    if (reading_theme) {
      if (auto* fixed = std::get_if<HtmlReadingTheme::Fixed>(&reading_theme->value))
        theme = ops::FixedReadingTheme{std::move(fixed->theme)};
      else {
        // Anything that is not Fixed is taken to be Pair. std::get throws on another alternative,
        // so a new kind of theme needs its own branch before this one.
        auto& pair = std::get<HtmlReadingTheme::Pair>(reading_theme->value);
        theme = ops::PairReadingTheme{std::move(pair.light), std::move(pair.dark)};
      }
    }
    auto page = ops::export_html(document, markdown, preset, settings_of(overrides),
                                 drawings_of(diagrams), theme);
    if (!page) return std::unexpected(error_of(std::move(page.error())));
    return std::move(*page);
  });
}

Result<ExportPreview> export_preview(std::string document, std::string markdown,
                                     std::optional<std::string> preset,
                                     std::vector<SettingOverride> overrides) {
  return guarded([&]() -> Result<ExportPreview> {
    // No diagrams are passed, because nothing is exported here. A refusal is not an error of this
    // call either: it arrives in the refusal field, next to the values and warnings, so the sheet
    // can show them together.
    auto p = ops::export_preview(document, markdown, preset, settings_of(overrides));
    ExportPreview out;
    out.preset = std::move(p.preset);
    out.presets = std::move(p.presets);
    out.theme = std::move(p.theme);
    out.paper = std::move(p.paper);
    out.header = std::move(p.header);
    out.footer = std::move(p.footer);
    out.watermark = std::move(p.watermark);
    out.values.reserve(p.values.size());
    for (auto& v : p.values) out.values.push_back({std::move(v.key), std::move(v.value)});
    out.warnings = std::move(p.warnings);
    out.refusal = std::move(p.refusal);
    out.sources = std::move(p.sources);
    return out;
  });
}

ExportMenus export_menus() {
  auto menus = ops::export_menus();
  // Takes a non-const reference so that the strings can be moved out of the local menus, which are
  // not used again afterwards.
  auto choices = [](std::vector<ops::ExportChoice>& in) {
    std::vector<ExportChoice> out;
    out.reserve(in.size());
    for (auto& c : in) out.push_back({std::move(c.id), std::move(c.title)});
    return out;
  };
  // The lists are matched to the fields of ExportMenus by position, so this order must follow the
  // order of its members.
  return {choices(menus.presets), choices(menus.themes), choices(menus.papers)};
}

std::vector<SettingOverride> builtin_preset(std::string name) {
  return overrides_of(ops::builtin_preset(name));
}

bool is_builtin_preset(std::string name) { return ::quarnel::settings::is_builtin_preset(name); }

std::string preset_title(std::string name) { return ::quarnel::settings::preset_title(name); }

Result<std::vector<UserPreset>> parse_user_presets(std::string text) {
  return guarded([&]() -> Result<std::vector<UserPreset>> {
    auto parsed = ops::parse_user_presets(text);
    // A parse error gives up the whole text: the caller gets the error or the complete list, never
    // some of the presets.
    if (!parsed) return std::unexpected(error_of(std::move(parsed.error())));
    std::vector<UserPreset> out;
    out.reserve(parsed->size());
    for (auto& p : *parsed) out.push_back({std::move(p.name), overrides_of(std::move(p.values))});
    return out;
  });
}

std::string write_user_presets(std::vector<UserPreset> presets) {
  std::vector<ops::UserPreset> in;
  in.reserve(presets.size());
  // The presets were passed by value, so emptying each one's values here leaves the caller's list
  // as it was.
  for (auto& p : presets) in.push_back({std::move(p.name), settings_of(p.values)});
  return ops::write_user_presets(in);
}

void set_user_config(std::optional<std::string> text) { ops::set_user_config(std::move(text)); }

Result<std::vector<DiagramSource>> export_diagram_sources(std::string markdown,
                                                          std::optional<std::string> document) {
  return guarded([&]() -> Result<std::vector<DiagramSource>> {
    std::vector<DiagramSource> out;
    for (auto& d : ops::export_diagram_sources(markdown, document))
      out.push_back({std::move(d.kind), std::move(d.hash), std::move(d.source)});
    return out;
  });
}

std::optional<RenderedDiagram> read_cached_diagram(std::string dir, std::string hash) {
  // A drawing that cannot be read is drawn again: that is the cache's whole failure mode.
  try {
    auto found = ops::read_cached_diagram(dir, hash);
    if (!found) return std::nullopt;
    std::optional<Bytes> png;
    if (found->drawing.png) png = bytes_of(*found->drawing.png);
    // The result carries the hash that was asked for. It is moved only now because the lookup
    // above still needed it.
    return RenderedDiagram{std::move(hash), std::move(found->drawing.svg), std::move(png),
                           found->drawing.width, found->drawing.height};
  } catch (...) {
    return std::nullopt;
  }
}

// Returns nothing whether or not the drawing was stored, so a caller can't rely on a later read
// finding it.
void write_cached_diagram(std::string dir, RenderedDiagram diagram) {
  try {
    ops::write_cached_diagram(dir, drawing_of(std::move(diagram)));
  } catch (...) {
    // Not cached: drawn again next time.
  }
}

}  // namespace quarnel::ffi::exports

namespace quarnel::ffi::misc {

void prune_diagram_cache(std::string folder) {
  // The budget is the same for every caller; only the folder varies.
  static constexpr std::uint64_t kBudget = 104'857'600;
  try {
    (void)::quarnel::exports::diagrams::prune_render_cache(std::filesystem::path(folder), kBudget);
  } catch (...) {
    // A cache over its budget is trimmed at the next prune.
  }
}

}  // namespace quarnel::ffi::misc

/*
 * Turns Markdown source and export options into the bytes of a Word document. The options are
 * checked, the source is parsed into a tree, the tree becomes XML parts, and the parts go into a
 * ZIP archive in the order they were built. One wml::Document collects everything: the Writer
 * fills in body, media and footnotes, then styles, numbering, header, footer and properties are
 * added before it is serialised. A failed check or archive step comes back as an error value in
 * place of the bytes.
 */
#include "docx_package.hpp"

#include <map>

#include <fmt/format.h>

#include "docx_writer.hpp"
#include "quarnel/docbuild/build.hpp"
#include "quarnel/export/docx.hpp"
#include "quarnel/export/job.hpp"
#include "quarnel/export/keywords.hpp"
#include "quarnel/export/zip_writer.hpp"

namespace quarnel::exports::docx {

namespace {

constexpr std::string_view kPrefix = "qnview:";
// ZIP external attributes: the Unix mode of a directory (0755) sits in the upper 16 bits, the DOS
// directory bit 0x10 in the lower ones.
constexpr std::uint32_t kDirectory = (040755u << 16) | 0x10u;

// Named after the provenance keywords; sorted by name, so that two exports of one
// document give the same bytes.
std::vector<std::pair<std::string, std::string>> custom_properties(
    const std::vector<std::string>& keywords) {
  std::map<std::string, std::string> by_name;
  for (const auto& k : keywords) {
    if (!std::string_view(k).starts_with(kPrefix)) continue;
    // Splits at the first "=" after the prefix, so "qnview:a=b=c" gives the name "qnview:a" and
    // the value "b=c". A keyword without "=" is skipped. When a name comes twice, the later value
    // wins.
    const std::size_t eq = k.find('=', kPrefix.size());
    if (eq == std::string::npos) continue;
    by_name.insert_or_assign(clean_text(k.substr(0, eq)), clean_text(k.substr(eq + 1)));
  }
  return {by_name.begin(), by_name.end()};
}

std::expected<std::string, ExportError> job(std::string_view source, const ExportOptions& options) {
  auto checked = Job::checked(options);
  if (!checked) return std::unexpected(checked.error());
  const doc::Document document =
      docbuild::from_source(source, options.format, checked->folder, checked->dialect);
  const FilledJob filled = fill(options, document.title, false, 0);
  const auto keywords = provenance_keywords(filled.settings);
  const auto parts = build_xml(document, checked->folder, filled.settings, filled.title,
                               export_date(options), keywords, options.diagrams);
  zip::Writer archive;
  for (const auto& part : parts) {
    // A part whose name ends in a slash is a folder entry and needs the directory attributes.
    const bool directory = part.name.ends_with('/');
    auto added = archive.add(part.name, part.bytes, zip::Method::Stored,
                             directory ? kDirectory : zip::kRegular0755);
    if (!added) return std::unexpected(ExportError::failed(added.error().message));
  }
  auto bytes = archive.finish();
  if (!bytes) return std::unexpected(ExportError::failed(bytes.error().message));
  return std::move(*bytes);
}

}  // namespace

std::vector<wml::Part> build_xml(const doc::Document& document,
                                 const std::optional<std::filesystem::path>& folder,
                                 const settings::Settings& settings, const std::string& title,
                                 const std::optional<ExportDate>& date,
                                 const std::vector<std::string>& keywords,
                                 const DiagramMap& diagrams) {
  const style::Look look = style::look(settings);
  wml::Document out;
  const bool a4 = settings.paper() == settings::theme::Paper::A4;
  const unsigned text_width = a4 ? kA4TextWidth : kLetterTextWidth;
  if (a4) {
    // A4 in twips; for Letter the section keeps the size it was created with.
    out.section.width = 11906;
    out.section.height = 16838;
  }

  // The body is written before the styles exist: nothing in it depends on them.
  Writer writer(document.footnotes, folder, look, diagrams, text_width * 635, out);
  // Must run before ordered_lists() is read below, because writing the body is what registers the
  // ordered lists. It also adds the media and footnotes to out.
  out.body = writer.blocks(document.blocks, BlockContext{});

  out.default_font = look.body_font;
  out.default_size = look.body_size;
  out.styles = style::styles(look);
  out.abstract_numberings.push_back(style::bullet());
  // Numbering 1 is the one bullet definition that unordered lists share, so it is written even
  // when the document has no list.
  out.numberings.push_back({1, 1, std::nullopt});
  // Each ordered list gets a definition of its own, so it counts from its own start and does not
  // carry on from the list before.
  for (const auto& list : writer.ordered_lists()) {
    out.abstract_numberings.push_back(style::ordered(list.id));
    out.numberings.push_back({list.id, list.id, list.start});
  }

  const auto header = style::area(settings, "header", date, text_width);
  const auto watermark = settings.watermark();
  if (header || watermark) {
    std::vector<wml::Paragraph> paragraphs;
    if (watermark) {
      paragraphs.push_back(style::watermark(*watermark));
      out.header_needs_vml = true;
    }
    if (header) {
      paragraphs.push_back(*header);
    } else {
      // With a watermark but no header text, an empty Header paragraph still follows the paragraph
      // that holds the shape.
      wml::Paragraph empty;
      empty.props.style = "Header";
      paragraphs.push_back(std::move(empty));
    }
    out.header = std::move(paragraphs);
  }
  if (auto footer = style::area(settings, "footer", date, text_width))
    out.footer = std::vector<wml::Paragraph>{std::move(*footer)};

  auto& props = out.properties;
  if (date)
    props.date = fmt::format("{:04}-{:02}-{:02}T00:00:00Z", date->year, date->month, date->day);
  props.title = clean_text(title);
  if (const auto it = settings.values.find("author");
      it != settings.values.end() && !it->second.empty())
    props.creator = clean_text(it->second);
  // The complete keyword list goes in here; only those with the prefix and a "=" become custom
  // properties as well.
  for (const auto& k : keywords) props.keywords.push_back(clean_text(k));
  props.custom = custom_properties(keywords);
  return wml::serialise(out);
}

std::expected<std::string, ExportError> docx(std::string_view source,
                                             const ExportOptions& options) {
  return on_export_stack([&] { return job(source, options); });
}

}  // namespace quarnel::exports::docx

namespace quarnel::exports::ops {

std::expected<std::string, OpError> export_docx(std::string_view document,
                                                std::string_view markdown,
                                                const std::optional<std::string>& preset,
                                                const std::vector<SettingOverride>& overrides,
                                                const std::vector<KeyedDiagram>& diagrams) {
  const ExportOptions options = export_options(document, markdown, preset, overrides, diagrams);
  auto result = docx::docx(markdown, options);
  if (!result) return std::unexpected(from_export_error(result.error()));
  return std::move(*result);
}

}  // namespace quarnel::exports::ops

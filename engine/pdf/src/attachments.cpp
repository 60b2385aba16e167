// Attached files: every attachment of the document, in document order, embedded under the
// path it was given inside the project, with its type, description and relationship.

#include "context.hpp"
#include "morvane/library/generated/pdf.hpp"

namespace morvane::pdf {

SourceResult<void> embed_attachments(GlobalContext& gc, const std::optional<pdfw::Date>& date) {
  if (!gc.document.introspector) return {};
  const library::StyleChain none;
  const auto found =
      gc.document.introspector->query(library::Selector::elem(library::pdf::AttachElem::elem()));
  for (const auto& c : found) {
    if (!c.is<library::pdf::AttachElem>()) continue;
    const auto& a = c.elem_data<library::pdf::AttachElem>();
    pdfw::EmbeddedFile file;
    file.name = std::string(a.path.derived.text.view());
    if (auto mime = a.get_mime_type(none)) {
      file.mime = std::string(mime->text.view());
      if (!pdfw::mime_valid(*file.mime))
        return std::unexpected(error_at(c.span(), "invalid mime type"));
    }
    if (auto description = a.get_description(none))
      file.description = std::string(description->text.view());
    if (auto r = a.get_relationship(none)) {
      file.relationship = static_cast<pdfw::AssociationKind>(static_cast<std::uint8_t>(*r));
    }
    const std::string_view bytes = a.data.bytes.view();
    file.data = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    // Data that is compressed already gains nothing from another pass.
    if (sniff_compressed(bytes)) file.compress = false;
    file.location = c.span().into_raw();
    file.modification_date = date;
    if (gc.writer.embed_file(std::move(file)) == pdfw::EmbedResult::DuplicateName)
      return std::unexpected(error_at(
          c.span(),
          "attempted to attach file " + std::string(a.path.derived.text.view()) + " twice"));
  }
  return {};
}

}  // namespace morvane::pdf

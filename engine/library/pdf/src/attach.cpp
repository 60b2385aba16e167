// Attached files: the path resolved to the name the file has in the PDF, and the data
// read from the world only when the document gives none.

#include "morvane/library/diag.hpp"
#include "morvane/library/generated/pdf.hpp"
#include "morvane/library/pdf/pdf.hpp"
#include "morvane/library/world.hpp"

namespace morvane::library::pdf {

namespace {

#define MORVANE_ATTACH_TRY(var, expr) \
  auto var = (expr);                  \
  if (!var) return std::unexpected(std::move(var.error()))

// The settable fields in taking order: into the element, or as style properties.
SourceResult<void> take_settable(Args& args, AttachElem* elem, Styles* styles) {
  const Span at = args.span();
  const auto put = [&](std::uint8_t field, Value v) {
    styles->list.push_back(Style{AttachElem::elem(), field, std::move(v), at, {}});
  };
  using Rel = std::optional<AttachedFileRelationship>;
  using Text = std::optional<Str>;
#define MORVANE_ATTACH_FIELD(T, member, name)                                 \
  {                                                                           \
    MORVANE_ATTACH_TRY(v, named<T>(args, name));                              \
    if (*v) {                                                                 \
      if (elem != nullptr) elem->member = std::move(**v);                     \
      if (styles != nullptr) put(AttachElem::k_##member, Cast<T>::into(**v)); \
    }                                                                         \
  }
  MORVANE_ATTACH_FIELD(Rel, relationship, "relationship")
  MORVANE_ATTACH_FIELD(Text, mime_type, "mime-type")
  MORVANE_ATTACH_FIELD(Text, description, "description")
#undef MORVANE_ATTACH_FIELD
  return {};
}

}  // namespace

SourceResult<Content> attach_construct(Engine& engine, Args& args) {
  MORVANE_ATTACH_TRY(path, expect_spanned<PathOrStr>(args, "path"));
  auto rooted = path->v.resolve_if_some(path->span.id());
  if (!rooted) return std::unexpected(at_span(rooted.error(), path->span));
  AttachElem e;
  e.path = Derived<PathOrStr, Str>{path->v, Str{SharedString(rooted->vpath().get_without_slash())}};
  MORVANE_ATTACH_TRY(data, eat<Bytes>(args));
  if (*data) {
    e.data = FileData{std::move(**data)};
  } else {
    // Given data means the file system is never asked, so a missing file is fine then.
    auto id = rooted->intern();
    if (!id) return std::unexpected(at_span(HintedString(SharedString(id.error())), path->span));
    auto bytes = world_file(engine.world, *id);
    if (!bytes)
      return std::unexpected(
          at_span(HintedString(SharedString(bytes.error().message())), path->span));
    e.data = FileData{std::move(*bytes)};
  }
  MORVANE_ATTACH_TRY(done, take_settable(args, &e, nullptr));
  return Content::make(std::move(e));
}

SourceResult<Styles> attach_set(Engine&, Args& args) {
  Styles styles;
  MORVANE_ATTACH_TRY(done, take_settable(args, nullptr, &styles));
  return styles;
}

}  // namespace morvane::library::pdf

/*
 * Turns the arguments of an image call or set rule into an ImageElem or style properties, and
 * decodes the element's bytes into an Image. image_construct and image_set share take_settable, so
 * both accept the same named fields. The source and a custom ICC profile are loaded while the
 * arguments are read and kept with their bytes, and decode works on those bytes. There the format
 * is settled first, then the raster, SVG or PDF branch builds the image or returns a located
 * error.
 */
#include "morvane/library/visualize/image/elem.hpp"

#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/loading/load_error.hpp"
#include "morvane/library/text/style.hpp"

namespace morvane::library {

namespace {

using image::IccCarrier;
using image::IccSource;

// Evaluates `expr` once and leaves the enclosing function with its error on failure. `var` remains
// the whole result, so its value is read as *var. The expansion is two statements and cannot serve
// as the unbraced body of an if.
#define MORVANE_IMAGE_TRY(var, expr) \
  auto var = (expr);                 \
  if (!var) return std::unexpected(std::move(var.error()))

// The named argument `name`, the last one given, with the span of its value.
template <class T>
SourceResult<std::optional<syntax::Spanned<T>>> named_spanned(Args& args, std::string_view name) {
  std::optional<Span> at;
  for (const Arg& a : args.items())
    if (a.name && a.name->view() == name) at = a.value_span;
  auto v = named<T>(args, name);
  if (!v) return std::unexpected(std::move(v.error()));
  if (!*v) return std::optional<syntax::Spanned<T>>();
  // Dereferencing `at` relies on the loop above having met the argument whose value `named`
  // returned.
  return std::optional<syntax::Spanned<T>>(syntax::Spanned<T>{std::move(**v), *at});
}

// A given profile is loaded at once and kept with its bytes.
SourceResult<std::optional<Smart<IccSource>>> take_icc(Engine& engine, Args& args) {
  // Keeps three cases apart: an absent argument gives an empty optional, `auto` gives an engaged
  // auto, and a source gives the loaded profile. Merging the first two would keep a set rule from
  // writing an explicit `auto`.
  MORVANE_IMAGE_TRY(given, named_spanned<Smart<DataSource>>(args, "icc"));
  if (!*given) return std::optional<Smart<IccSource>>();
  const auto& [smart, span] = **given;
  if (smart.is_auto()) return std::optional<Smart<IccSource>>(Smart<IccSource>());
  // Uses the span of the value, so a failed load is reported at the `icc` argument and not at the
  // whole call.
  MORVANE_IMAGE_TRY(loaded, load(engine.world, smart.custom_value(), span));
  return std::optional<Smart<IccSource>>(
      Smart<IccSource>::custom(IccSource{smart.custom_value(), loaded->data}));
}

// The settable fields in taking order: into the element, or as style properties.
SourceResult<void> take_settable(Engine& engine, Args& args, ImageElem* elem, Styles* styles) {
  // Style properties carry the span of the whole argument list, not that of the single field.
  const Span at = args.span();
  const auto put = [&](std::uint8_t field, Value v) {
    styles->list.push_back(Style{ImageElem::elem(), field, std::move(v), at, {}});
  };
// Exactly one of `elem` and `styles` may be set: the element branch moves the value out before the
// style branch would read it. An argument that was not given touches neither, so the element keeps
// its unset field and no property is written.
#define MORVANE_IMAGE_FIELD(T, member, name)                                 \
  {                                                                          \
    MORVANE_IMAGE_TRY(v, named<T>(args, name));                              \
    if (*v) {                                                                \
      if (elem != nullptr) elem->member = std::move(**v);                    \
      if (styles != nullptr) put(ImageElem::k_##member, Cast<T>::into(**v)); \
    }                                                                        \
  }
  // The order decides which error is seen: if both `width` and `fit` are wrong, only `width` is
  // reported. The profile comes after all of these, so no file is loaded for it when an earlier
  // field fails.
  MORVANE_IMAGE_FIELD(Smart<image::ImageFormat>, format, "format")
  MORVANE_IMAGE_FIELD(Smart<Rel>, width, "width")
  MORVANE_IMAGE_FIELD(Sizing, height, "height")
  MORVANE_IMAGE_FIELD(std::optional<Str>, alt, "alt")
  MORVANE_IMAGE_FIELD(NonZero<std::uint64_t>, page, "page")
  MORVANE_IMAGE_FIELD(image::ImageFit, fit, "fit")
  MORVANE_IMAGE_FIELD(Smart<image::ImageScaling>, scaling, "scaling")
#undef MORVANE_IMAGE_FIELD
  MORVANE_IMAGE_TRY(icc, take_icc(engine, args));
  if (*icc) {
    if (elem != nullptr) elem->icc = **icc;
    if (styles != nullptr) {
      // The carrier holds the source together with its bytes, so the property keeps the loaded
      // profile and not just its path.
      put(ImageElem::k_icc,
          (*icc)->is_auto() ? Value(AutoValue{}) : into_dyn(IccCarrier{(*icc)->custom_value()}));
    }
  }
  return {};
}

}  // namespace

SourceResult<Content> image_construct(Engine& engine, Args& args) {
  // The source is read before any named argument is looked at.
  MORVANE_IMAGE_TRY(source, expect_spanned<DataSource>(args, "source"));
  // `source` is still needed for its value and span here, so it is moved into the element only
  // afterwards.
  MORVANE_IMAGE_TRY(loaded, load(engine.world, source->v, source->span));
  ImageElem e;
  // Both halves are used in decode: the given source for the extension and relative links, the
  // loaded one for the bytes and error reports.
  e.source = Derived<DataSource, Loaded>{std::move(source->v), std::move(*loaded)};
  MORVANE_IMAGE_TRY(done, take_settable(engine, args, &e, nullptr));
  return Content::make(std::move(e));
}

SourceResult<Styles> image_set(Engine& engine, Args& args) {
  Styles styles;
  // A profile in a set rule is loaded here, when the rule is evaluated.
  MORVANE_IMAGE_TRY(done, take_settable(engine, args, nullptr, &styles));
  return styles;
}

namespace {

// The language the image was realized in, for the alternative text of tagged exports.
SourceResult<void> synthesize_image(Content& elem, Engine&, const StyleChain& styles) {
  elem.elem_mut<ImageElem>().locale = text::locale_in(styles);
  return {};
}

}  // namespace

// Each specialization returns a function-local static, so the reference stays valid and its first
// construction is thread-safe. This one carries a function; the three after it are default
// constructed.
template <>
const Synthesize& capability_of<Synthesize, ImageElem>() {
  static const Synthesize cap{&synthesize_image};
  return cap;
}
template <>
const FigureKindMarker& capability_of<FigureKindMarker, ImageElem>() {
  static const FigureKindMarker cap;
  return cap;
}
template <>
const Locatable& capability_of<Locatable, ImageElem>() {
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, ImageElem>() {
  static const Tagged cap;
  return cap;
}

namespace image {

// The content hash goes in beside the source, so the same path with changed bytes hashes
// differently. The wrapper is needed because the source hashes into a type-erased hasher.
void IccSource::hash(utils::StableHasher& h) const {
  ErasedHasher<utils::StableHasher> erased(h);
  source.hash(erased);
  h.write_u128(bytes.content_hash());
}

// Shows the source as given and leaves the profile bytes out.
std::string IccCarrier::repr() const { return library::repr(Cast<DataSource>::into(icc.source)); }

// Covers the same two parts in the same order as IccSource::hash.
void IccCarrier::hash(DynHasher& h) const {
  icc.source.hash(h);
  h.write_u128(icc.bytes.content_hash());
}

const TypeRecord& IccCarrier::type_record() {
  static const TypeRecord record{"icc profile",
                                 "icc profile",
                                 "ICC profile",
                                 "An ICC profile loaded for an image.",
                                 "engine/library/visualize/image/src/elem.cpp",
                                 "IccCarrier",
                                 {},
                                 nullptr,
                                 nullptr,
                                 {},
                                 nullptr,
                                 {},
                                 {}};
  return record;
}

namespace {

constexpr std::string_view kForeignObjectPage = "engine/docs/svg-foreign-objects.md";

Diagnostics error_at(Span span, std::string message) {
  return Diagnostics({SourceDiagnostic::error(span, SharedString(message))});
}

// A PDF failure through the loaded source, with its hints.
Diagnostics pdf_error(const Loaded& loaded, std::string_view reason,
                      std::initializer_list<std::string> hints) {
  // With the reason "page 3 does not exist" the message reads "failed to load PDF (page 3 does not
  // exist)".
  SourceDiagnostic d =
      load_err_in_binary(loaded, std::nullopt, "failed to load PDF (" + std::string(reason) + ")");
  for (const auto& h : hints) d.hint(SharedString(h));
  return Diagnostics({std::move(d)});
}

}  // namespace

SourceResult<Image> decode(const ImageElem& elem, Span span, Engine& engine,
                           const StyleChain& styles) {
  const Loaded& loaded = elem.source.derived;
  const std::string_view data = loaded.data.view();
  // The format given wins; then the file's extension; then the data itself.
  std::optional<ImageFormat> format;
  const Smart<ImageFormat> requested = elem.get_format(styles);
  if (requested.is_custom()) format = requested.custom_value();
  if (!format) {
    // Only a path has an extension to judge by; raw bytes go straight to detection, as does a path
    // that does not resolve or has an unknown extension. A file photo.png that holds JPEG data
    // still counts as PNG here.
    if (const auto* path = std::get_if<PathOrStr>(&elem.source.source.v)) {
      if (auto rooted = path->resolve_if_some(span.id()))
        format = determine_format_from_path(rooted->vpath());
    }
  }
  if (!format) format = ImageFormat::detect(data);
  if (!format) return std::unexpected(error_at(span, "unknown image format"));

  // Each branch below either fills this or returns an error, which is why it can be dereferenced
  // at the end.
  std::optional<ImageKind> kind;
  if (const auto* raster = std::get_if<RasterFormat>(&format->v)) {
    const Smart<IccSource> icc = elem.get_icc(styles);
    const Smart<Bytes> profile =
        icc.is_custom() ? Smart<Bytes>::custom(icc.custom_value().bytes) : Smart<Bytes>();
    auto image = RasterImage::new_impl(loaded.data, *raster, profile);
    if (!image) return std::unexpected(error_at(span, std::string(image.error().view())));
    kind = ImageKind{std::move(*image)};
  } else if (std::get<VectorFormat>(format->v) == VectorFormat::Svg) {
    // A plain text search that decides only about the warning; decoding goes on either way.
    if (data.find("<foreignObject") != std::string_view::npos) {
      engine.sink_warn(
          SourceDiagnostic::warning(span, SharedString("image contains foreign object"))
              .with_hint(SharedString("SVG images with foreign objects might render incorrectly in "
                                      "Morvane"))
              .with_hint(SharedString("see " + std::string(kForeignObjectPage) +
                                      " for more information")));
    }
    // Relative links resolve against the image's own file, or for bytes against the
    // file the call stands in.
    std::optional<syntax::FileId> base_file;
    if (const auto* path = std::get_if<PathOrStr>(&elem.source.source.v)) {
      if (auto rooted = path->resolve_if_some(span.id())) {
        // If interning fails, the base stays empty and the SVG is still decoded.
        if (auto id = syntax::FileId::intern(*rooted)) base_file = *id;
      }
    } else {
      base_file = span.id();
    }
    std::vector<std::string> families;
    for (const auto& f : text::families(styles)) families.emplace_back(f.as_str());
    auto image = SvgImage::with_fonts_images(loaded.data, engine.world, families, base_file);
    if (!image) return std::unexpected(report_load_error(loaded, image.error()));
    kind = ImageKind{std::move(*image)};
  } else {
    auto doc = PdfDocument::make(loaded.data);
    if (!doc) {
      // Encryption gets hints of its own, since the user can remove it; other load failures share
      // the general message.
      if (doc.error().kind == PdfLoadError::Kind::Encrypted) {
        return std::unexpected(pdf_error(loaded, "the PDF is encrypted or password-protected",
                                         {"such PDFs are currently not supported",
                                          "preprocess the PDF to remove the encryption"}));
      }
      return std::unexpected(
          pdf_error(loaded, "the PDF could not be loaded", {"perhaps the PDF file is malformed"}));
    }
    if (doc->has_optional_content()) {
      engine.sink_warn(
          SourceDiagnostic::warning(span, SharedString("PDF contains optional content groups"))
              .with_hint(SharedString("the image might display incorrectly in PDF export"))
              .with_hint(
                  SharedString("preprocess the PDF to flatten or remove optional content groups")));
    }
    // Pages count from 1 for the user and from 0 for PdfImage, so page 3 becomes index 2. The type
    // excludes zero, so the subtraction cannot wrap.
    const std::uint64_t page = elem.get_page(styles).v;
    auto image = PdfImage::make(*doc, page - 1);
    if (!image) {
      // The count is fetched only for the hint: a document with one page gives "the document only
      // has 1 page", any other count gets the plural.
      const std::size_t n = doc->page_count();
      return std::unexpected(pdf_error(
          loaded, "page " + std::to_string(page) + " does not exist",
          {"the document only has " + std::to_string(n) + " page" + (n == 1 ? "" : "s")}));
    }
    kind = ImageKind{std::move(*image)};
  }
  const std::optional<Str> alt = elem.get_alt(styles);
  return Image::new_impl(std::move(*kind),
                         alt ? std::optional<SharedString>(alt->text) : std::nullopt,
                         elem.get_scaling(styles));
}

}  // namespace image
}  // namespace morvane::library

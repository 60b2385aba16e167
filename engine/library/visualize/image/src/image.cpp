#include "morvane/library/visualize/image/image.hpp"

#include <atomic>

#include "morvane/library/foundations/repr.hpp"
#include "morvane/memo/memoize.hpp"

namespace morvane::library::image {

namespace {

std::atomic<std::uint64_t> g_built{0};

void hash_scaling(utils::StableHasher& h, const Smart<ImageScaling>& s) {
  h.write_u8(s.is_auto() ? 0 : 1);
  if (s.is_custom()) h.write_u8(static_cast<std::uint8_t>(s.custom_value()));
}

void hash_alt(utils::StableHasher& h, const std::optional<utils::SharedString>& alt) {
  h.write_u8(alt ? 1 : 0);
  if (alt) h.write_str(alt->view());
}

}  // namespace

void ImageKind::hash(utils::StableHasher& h) const {
  if (const auto* r = std::get_if<RasterImage>(&v)) {
    h.write_u64(0);
    r->hash(h);
  } else if (const auto* svg = std::get_if<SvgImage>(&v)) {
    h.write_u64(1);
    svg->hash(h);
  } else {
    const auto& p = std::get<PdfImage>(v);
    h.write_u64(2);
    p.document().hash(h);
    h.write_u64(p.page());
  }
}

void ImageInner::hash(utils::StableHasher& h) const {
  kind.hash(h);
  hash_alt(h, alt);
  hash_scaling(h, scaling);
}

Image Image::new_impl(ImageKind kind, std::optional<utils::SharedString> alt,
                      Smart<ImageScaling> scaling) {
  using HandleCache = memo::Cache<Image>;
  static HandleCache& cache = HandleCache::make();
  utils::StableHasher h;
  kind.hash(h);
  hash_alt(h, alt);
  hash_scaling(h, scaling);
  return memo::memoize(cache, h.finish128(), [&] {
    g_built.fetch_add(1, std::memory_order_relaxed);
    return Image(std::make_shared<const utils::LazyHash<ImageInner>>(
        ImageInner{std::move(kind), std::move(alt), scaling}));
  });
}

std::uint64_t image_handles_built() { return g_built.load(std::memory_order_relaxed); }

std::optional<std::string_view> Image::alt() const {
  const auto& a = inner_->get().alt;
  if (!a) return std::nullopt;
  return a->view();
}

ImageFormat Image::format() const {
  if (const auto* r = std::get_if<RasterImage>(&kind().v)) return ImageFormat(r->format());
  if (std::holds_alternative<SvgImage>(kind().v)) return ImageFormat(VectorFormat::Svg);
  return ImageFormat(VectorFormat::Pdf);
}

double Image::width() const {
  if (const auto* r = std::get_if<RasterImage>(&kind().v)) return r->width();
  if (const auto* s = std::get_if<SvgImage>(&kind().v)) return s->width();
  return std::get<PdfImage>(kind().v).width();
}

double Image::height() const {
  if (const auto* r = std::get_if<RasterImage>(&kind().v)) return r->height();
  if (const auto* s = std::get_if<SvgImage>(&kind().v)) return s->height();
  return std::get<PdfImage>(kind().v).height();
}

std::optional<double> Image::dpi() const {
  if (const auto* r = std::get_if<RasterImage>(&kind().v)) return r->dpi();
  if (std::holds_alternative<SvgImage>(kind().v)) return 96.0;
  return 72.0;
}

std::string Image::debug() const {
  const auto fmt_value = Cast<ImageFormat>::into(format());
  std::string out = "Image { format: " + repr(fmt_value) +
                    ", width: " + format_float(width(), std::nullopt, true, "") +
                    ", height: " + format_float(height(), std::nullopt, true, "") + ", alt: ";
  out += alt() ? repr_str(*alt()) : std::string("none");
  out += ", scaling: ";
  out += scaling().is_auto() ? std::string("auto") : std::string(name_of(scaling().custom_value()));
  return out + " }";
}

}  // namespace morvane::library::image

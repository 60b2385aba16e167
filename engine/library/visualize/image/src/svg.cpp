#include "morvane/library/visualize/image/svg.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "morvane/library/foundations/path.hpp"
#include "morvane/library/visualize/image/elem.hpp"
#include "morvane/library/visualize/image/format.hpp"
#include "morvane/memo/memoize.hpp"
#include "morvane/timing/timing.hpp"
#include "svg_resolve.hpp"

namespace morvane::library::image {

namespace {

std::atomic<std::uint64_t> g_trees{0};

constexpr std::string_view kFaceLanguage = "en-US";

using Result = std::expected<SvgImage, LoadError>;

}  // namespace

namespace svg_detail {

svg::FontStretch stretch_keyword(std::uint16_t v) {
  using S = svg::FontStretch;
  if (v < 563) return S::UltraCondensed;
  if (v < 688) return S::ExtraCondensed;
  if (v < 813) return S::Condensed;
  if (v < 938) return S::SemiCondensed;
  if (v < 1063) return S::Normal;
  if (v < 1188) return S::SemiExpanded;
  if (v < 1375) return S::Expanded;
  if (v < 1750) return S::ExtraExpanded;
  return S::UltraExpanded;
}

text::FontStretch stretch_ratio(svg::FontStretch k) {
  static constexpr double ratios[] = {0.5, 0.625, 0.75, 0.875, 1.0, 1.125, 1.25, 1.5, 2.0};
  return text::FontStretch::from_ratio(ratios[static_cast<int>(k)]);
}

std::optional<svg::FaceId> FontResolver::get_or_load(std::size_t index,
                                                     svg::SharedFontDatabase& db) {
  if (auto it = face_by_index.find(index); it != face_by_index.end()) return it->second;
  const std::optional<text::Font> font = world_font(*world, index);
  if (!font) return std::nullopt;
  svg::Face face;
  auto owner = std::make_shared<const Bytes>(font->data());
  face.source = svg::Blob{owner, owner->view()};
  face.index = font->index();
  const text::FontInfo& info = font->info();
  face.families = {{info.family, std::string(kFaceLanguage)}};
  face.style = static_cast<svg::FontStyle>(info.variant.style);
  face.weight = info.variant.weight.value;
  face.stretch = stretch_keyword(info.variant.stretch.value);
  face.monospaced = info.flags.has(text::FaceFlags::kMonospace);
  face.covers = [f = *font](char32_t c) {
    return f.info().coverage.contains(static_cast<std::uint32_t>(c));
  };
  const svg::FaceId id = svg::make_mut(db).push(std::move(face));
  font->hash(font_hasher);
  face_by_index[index] = id;
  font_by_face.insert_or_assign(id, *font);
  return id;
}

std::optional<svg::FaceId> FontResolver::select(const svg::FontRequest& r,
                                                svg::SharedFontDatabase& db) {
  text::FaceVariant variant;
  variant.style = static_cast<text::FontStyle>(r.style);
  variant.weight = text::FontWeight::from_number(r.weight);
  variant.stretch = stretch_ratio(r.stretch);
  auto try_family = [&](std::string_view family) -> std::optional<svg::FaceId> {
    const auto index = book->select(text::lower_family(family), variant);
    if (!index) return std::nullopt;
    return get_or_load(*index, db);
  };
  for (const auto& family : r.families) {
    if (family == "serif" || family == "sans-serif" || family == "cursive" || family == "fantasy" ||
        family == "monospace")
      continue;
    if (auto id = try_family(family)) return id;
  }
  for (const auto& family : families)
    if (auto id = try_family(family)) return id;
  return std::nullopt;
}

std::optional<svg::FaceId> FontResolver::fallback(char32_t c, std::span<const svg::FaceId> tried,
                                                  svg::SharedFontDatabase& db) {
  const text::FontInfo* like = nullptr;
  text::FaceVariant variant;
  if (!tried.empty()) {
    if (auto it = font_by_face.find(tried.front()); it != font_by_face.end()) {
      like = &it->second.info();
      variant = like->variant;
    }
  }
  std::string utf8;
  const auto cp = static_cast<std::uint32_t>(c);
  if (cp < 0x80) {
    utf8.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    utf8 += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
  } else if (cp < 0x10000) {
    utf8 += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
             static_cast<char>(0x80 | (cp & 0x3F))};
  } else {
    utf8 += {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
             static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
  }
  const auto index = book->select_fallback(like, variant, utf8);
  if (!index) return std::nullopt;
  const auto id = get_or_load(*index, db);
  if (!id || std::find(tried.begin(), tried.end(), *id) != tried.end()) return std::nullopt;
  return id;
}

std::optional<svg::NestedImage> ImageResolver::resolve(std::string_view href) {
  if (first_error) return std::nullopt;
  auto fail = [&](std::string_view reason) -> std::optional<svg::NestedImage> {
    first_error =
        LoadError{std::nullopt, SharedString("failed to load linked image " + std::string(href) +
                                             " in SVG (" + std::string(reason) + ")")};
    return std::nullopt;
  };
  std::string_view ref = href;
  if (ref.size() >= 7 && ref.starts_with("file://")) ref.remove_prefix(7);
  if (ref.starts_with('/')) return fail("absolute paths are not allowed");
  if (const auto sep = ref.find("://"); sep != std::string_view::npos) {
    const bool scheme =
        std::all_of(ref.begin(), ref.begin() + static_cast<std::ptrdiff_t>(sep), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '+' || c == '-' || c == '.';
        });
    if (scheme) return fail("URLs are not allowed");
  }
  const PathOrStr path(Str{SharedString(ref)});
  auto rooted = path.resolve_if_some(base_file);
  if (!rooted) return fail(rooted.error().message().view());
  auto id = syntax::FileId::intern(*rooted);
  if (!id) return fail(id.error());
  ++files_read;
  auto file = world_file(*world, *id);
  if (!file) {
    const FileError& e = file.error();
    if (const auto* nf = std::get_if<FileError::NotFound>(&e.v))
      return fail("file not found, searched at " + nf->path.string());
    if (std::holds_alternative<FileError::AccessDenied>(e.v)) return fail("access denied");
    if (std::holds_alternative<FileError::IsDirectory>(e.v)) return fail("is a directory");
    if (const auto* o = std::get_if<FileError::Other>(&e.v))
      return fail(o->text ? std::string(o->text->view()) : std::string("unspecified error"));
    return fail("unexpected error: " + e.message());
  }
  std::optional<ImageFormat> format = determine_format_from_path(rooted->vpath());
  if (!format) format = ImageFormat::detect(file->view());
  if (!format) return fail("unknown image format");
  if (const auto* raster = std::get_if<RasterFormat>(&format->v)) {
    const auto* exchange = std::get_if<ExchangeFormat>(&raster->v);
    if (exchange == nullptr) return fail("pixel formats are not supported");
    static constexpr svg::ImageKind kinds[] = {svg::ImageKind::Png, svg::ImageKind::Jpeg,
                                               svg::ImageKind::Gif, svg::ImageKind::Webp};
    auto owner = std::make_shared<const Bytes>(*file);
    return svg::NestedImage{kinds[static_cast<int>(*exchange)], svg::Blob{owner, owner->view()}};
  }
  if (std::get<VectorFormat>(format->v) == VectorFormat::Svg) return fail(kSvgNotSupported);
  return fail("PDF documents are not supported");
}

svg::Options base_options() {
  svg::Options o;
  o.font_family = "";
  o.resources_dir = std::nullopt;
  o.resolve_data = [](std::string_view url, const svg::Options&) {
    return svg::resolve_data_url(url);
  };
  o.resolve_string = [](std::string_view, const svg::Options&) -> std::optional<svg::NestedImage> {
    return std::nullopt;
  };
  return o;
}

LoadError format_svg_error(const svg::Error& error) {
  auto plain = [](std::string_view reason) {
    return LoadError{std::nullopt,
                     SharedString("failed to parse SVG (" + std::string(reason) + ")")};
  };
  switch (error.kind) {
    case svg::Error::Kind::NotUtf8:
      return plain("file is not valid UTF-8");
    case svg::Error::Kind::MalformedGzip:
      return plain("file is not compressed correctly");
    case svg::Error::Kind::ElementsLimitReached:
      return plain("file is too large");
    case svg::Error::Kind::InvalidSize:
      return plain("width, height, or viewbox is invalid");
    case svg::Error::Kind::Xml:
      break;
  }
  XmlLikeError x;
  using K = svg::XmlError::Kind;
  switch (error.xml.kind) {
    case K::TagMismatch:
      x.kind = XmlLikeError::Kind::EndTagMismatch;
      break;
    case K::UnknownEntity:
      x.kind = XmlLikeError::Kind::UnknownEntity;
      break;
    case K::DuplicateAttribute:
      x.kind = XmlLikeError::Kind::DuplicateAttribute;
      break;
    case K::NoRoot:
      x.kind = XmlLikeError::Kind::NoRoot;
      break;
    case K::Other:
      x.kind = XmlLikeError::Kind::Other;
      break;
  }
  x.row = error.xml.row;
  x.col = error.xml.col;
  x.found = error.xml.found;
  x.expected = error.xml.expected;
  x.name = error.xml.name;
  x.text = error.xml.message;
  return format_xml_like_error("SVG", x);
}

}  // namespace svg_detail

std::expected<SvgImage, LoadError> SvgImage::with_fonts_images(
    const Bytes& data, const memo::Tracked<World>& world, const std::vector<std::string>& families,
    std::optional<syntax::FileId> base_file) {
  const timing::TimingScope scope("load svg");
  using SvgCache = memo::Cache<Result, memo::Tracked<World>>;
  static SvgCache& cache = SvgCache::make();
  utils::StableHasher key;
  key.write_u128(data.content_hash());
  key.write_u64(families.size());
  for (const auto& f : families) {
    key.write(f);
    key.write_u8(0xFF);
  }
  key.write_u64(base_file ? 1 : 0);
  if (base_file) key.write_u16(base_file->into_raw());
  return memo::memoize(
      cache, key.finish128(),
      [&](const memo::Tracked<World>& w) -> Result {
        g_trees.fetch_add(1, std::memory_order_relaxed);
        std::mutex font_lock, image_lock;
        svg_detail::FontResolver fonts;
        fonts.book = &world_book(w);
        fonts.world = &w;
        fonts.families = families;
        svg_detail::ImageResolver images;
        images.world = &w;
        images.base_file = base_file;

        svg::Options options = svg_detail::base_options();
        options.resolve_string = [&](std::string_view href, const svg::Options&) {
          const std::lock_guard lock(image_lock);
          return images.resolve(href);
        };
        options.select_font = [&](const svg::FontRequest& r, svg::SharedFontDatabase& db) {
          const std::lock_guard lock(font_lock);
          return fonts.select(r, db);
        };
        options.select_fallback = [&](char32_t c, std::span<const svg::FaceId> tried,
                                      svg::SharedFontDatabase& db) {
          const std::lock_guard lock(font_lock);
          return fonts.fallback(c, tried, db);
        };
        auto tree = svg::Tree::from_data(data.view(), options);
        if (!tree) return std::unexpected(svg_detail::format_svg_error(tree.error()));
        if (images.first_error) return std::unexpected(*images.first_error);
        auto inner = std::make_shared<Inner>();
        // The size as a 32-bit float, widened: what sizing has always been given.
        inner->width = static_cast<double>(static_cast<float>(tree->width));
        inner->height = static_cast<double>(static_cast<float>(tree->height));
        inner->tree = std::move(*tree);
        inner->data = data;
        inner->font_hash = fonts.font_hasher.finish128();
        return SvgImage(std::move(inner));
      },
      world);
}

std::uint64_t svg_trees_built() { return g_trees.load(std::memory_order_relaxed); }

}  // namespace morvane::library::image

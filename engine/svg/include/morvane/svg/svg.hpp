#pragma once
// Building the tree of an SVG document: plain or gzip-compressed UTF-8 XML in, the tree
// or one of five errors out. What the document takes from outside (fonts for its text,
// images it links by name) comes only through the callbacks of the options.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/svg/tree.hpp"

namespace morvane::svg {

// A face the text may use: its file, and what selection matches it by.
struct Face {
  Blob source;
  std::uint32_t index = 0;                                    // within a collection
  std::vector<std::pair<std::string, std::string>> families;  // name, language tag
  std::string post_script_name;
  FontStyle style = FontStyle::Normal;
  std::uint16_t weight = 400;
  FontStretch stretch = FontStretch::Normal;
  bool monospaced = false;
  // Whether the face maps the character to a glyph; unset: it maps none.
  std::function<bool(char32_t)> covers;
};

class FontDatabase {
 public:
  FaceId push(Face face);
  const Face* face(FaceId id) const { return id < faces_.size() ? &faces_[id] : nullptr; }
  std::size_t size() const { return faces_.size(); }

 private:
  std::vector<Face> faces_;
};

// Shared between the options and the finished tree; copied before a change when shared.
using SharedFontDatabase = std::shared_ptr<const FontDatabase>;
// The database to change, made the only owner's first (copied when shared).
FontDatabase& make_mut(SharedFontDatabase& db);

struct FontRequest {
  std::vector<std::string> families;  // as written, generic keywords included
  FontStyle style = FontStyle::Normal;
  FontStretch stretch = FontStretch::Normal;
  std::uint16_t weight = 400;
};

struct NestedImage {
  ImageKind kind = ImageKind::Png;
  Blob data;
};

struct Options;

// The callbacks may run from any thread the builder is called on and keep their own
// locks; they must not call back into the builder.
using SelectFont = std::function<std::optional<FaceId>(const FontRequest&, SharedFontDatabase&)>;
using SelectFallback =
    std::function<std::optional<FaceId>(char32_t, std::span<const FaceId>, SharedFontDatabase&)>;
using ResolveHref = std::function<std::optional<NestedImage>(std::string_view, const Options&)>;

enum class ShapeRendering : std::uint8_t { OptimizeSpeed, CrispEdges, GeometricPrecision };
enum class TextRendering : std::uint8_t { OptimizeSpeed, OptimizeLegibility, GeometricPrecision };
enum class ImageRendering : std::uint8_t { OptimizeQuality, OptimizeSpeed };

struct Options {
  std::string font_family = "Times New Roman";  // for text without a family
  std::optional<std::string> resources_dir;
  double font_size = 12;
  double dpi = 96;
  double default_width = 100, default_height = 100;
  std::vector<std::string> languages{"en"};
  ShapeRendering shape_rendering = ShapeRendering::GeometricPrecision;
  TextRendering text_rendering = TextRendering::OptimizeLegibility;
  ImageRendering image_rendering = ImageRendering::OptimizeQuality;
  std::optional<std::string> style_sheet;
  // `data:` URLs; the default decodes base64 or percent-encoded rasters.
  ResolveHref resolve_data;
  // Every other reference; the default resolves nothing.
  ResolveHref resolve_string;
  SelectFont select_font;          // default: the first face with a family asked for
  SelectFallback select_fallback;  // default: the first untried face covering it
  SharedFontDatabase fontdb = std::make_shared<const FontDatabase>();
};

// The standard data-URL resolver: raster images in base64 or percent-encoded data.
std::optional<NestedImage> resolve_data_url(std::string_view url);

struct XmlError {
  enum class Kind : std::uint8_t { Other, TagMismatch, UnknownEntity, DuplicateAttribute, NoRoot };
  Kind kind = Kind::Other;
  std::uint32_t row = 0;  // 1-based
  std::uint32_t col = 0;
  std::string message;          // the reader's own words
  std::string found, expected;  // TagMismatch: the closing tag read, the open element
  std::string name;             // UnknownEntity, DuplicateAttribute
};

struct Error {
  enum class Kind : std::uint8_t { NotUtf8, MalformedGzip, ElementsLimitReached, InvalidSize, Xml };
  Kind kind = Kind::Xml;
  XmlError xml;  // for Kind::Xml
};

// What one build is bounded by.
inline constexpr std::size_t kMaxInflated = std::size_t{64} << 20;
inline constexpr std::size_t kMaxElements = 1'000'000;

struct Tree {
  double width = 100, height = 100;  // user units (px)
  Rect view_box;
  Group root;  // its transform maps the view box onto the size
  SharedFontDatabase fontdb;

  static std::expected<Tree, Error> from_data(std::string_view data, const Options& options);
};

// The tree as indented lines: groups, transforms, paths with their boxes, paints,
// clips, masks and text runs with their families.
std::string describe(const Tree& tree);

}  // namespace morvane::svg

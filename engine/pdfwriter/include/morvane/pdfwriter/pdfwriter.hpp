#pragma once
// The PDF writer: a document of pages drawn through surfaces (paths, glyph runs in
// embedded subset fonts, images, imported PDF pages, gradients and tilings), with links,
// named destinations, outline, page labels, metadata and attached files, finished into
// deterministic bytes.
//
// Coordinates are in points with the origin at the top left of the page and y growing
// downwards; the writer turns them into PDF's bottom-up space. Values that are not
// finite are written as 0. Nothing here throws: refusals are values (`Error`), and a
// surface records the first problem it meets so that `Document::finish` can report it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/utils/hash.hpp"

namespace morvane::pdfw {

namespace detail {
struct Access;
}

// ---- Configuration ------------------------------------------------------------------

enum class PdfVersion : std::uint8_t { Pdf14, Pdf15, Pdf16, Pdf17, Pdf20 };
// "PDF 1.4" ... "PDF 2.0".
std::string_view version_name(PdfVersion v);

enum class PdfALevel : std::uint8_t { A1a, A1b, A2a, A2b, A2u, A3a, A3b, A3u, A4, A4f, A4e };
// "PDF/A-1a" ... "PDF/A-4e".
std::string_view pdfa_name(PdfALevel level);

// The version plus the standards the document is meant to meet. Only the builder makes
// one, and it refuses a version outside what the chosen standards allow. The standards
// are carried, not checked.
class PdfConformance {
 public:
  static std::expected<PdfConformance, std::string> build(PdfVersion version,
                                                          std::optional<PdfALevel> pdfa, bool ua1);
  // PDF 1.7 with no standard.
  PdfConformance() = default;
  PdfVersion version() const { return version_; }
  std::optional<PdfALevel> pdfa() const { return pdfa_; }
  bool ua1() const { return ua1_; }

 private:
  PdfVersion version_ = PdfVersion::Pdf17;
  std::optional<PdfALevel> pdfa_;
  bool ua1_ = false;
};

// Compressed content streams a caller keeps across documents, by the digest of their
// uncompressed bytes: a page drawn again as it was is not compressed again. The bytes
// written are the same with or without one. Called by one document from one thread at a
// time (the writing thread's, or the one compressing a batch of its pages meanwhile), but
// documents written at once call it from their threads: it guards itself.
class StreamCache {
 public:
  virtual ~StreamCache() = default;
  virtual std::shared_ptr<const std::string> find(const utils::Hash128& digest) = 0;
  virtual void keep(const utils::Hash128& digest, std::shared_ptr<const std::string> deflated) = 0;
};

class GlyphPainter;

struct Settings {
  bool compress = true;   // Flate on content and data streams
  bool readable = false;  // indented syntax, binary streams as ASCIIHex, nothing compressed
  PdfConformance conformance;
  // Outlives the document when set.
  StreamCache* stream_cache = nullptr;
  // The ICC profile of CMYK colours, and of CMYK JPEG files that carry none. Without one,
  // CMYK is drawn in sRGB by the profile-free formula (each ink taking its share of the
  // light the black ink leaves).
  std::shared_ptr<const std::vector<std::uint8_t>> cmyk_profile{};
  // Draws the colour glyphs the writer cannot read itself; unset, they are drawn from
  // their outlines, or blank.
  std::shared_ptr<const GlyphPainter> glyph_painter{};
};

// ---- Geometry -----------------------------------------------------------------------

struct Point {
  float x = 0, y = 0;
};
struct Size {
  float width = 0, height = 0;
  // Positive and finite sides only.
  static std::optional<Size> make(float width, float height);
};
struct Rect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// x' = sx·x + kx·y + tx, y' = ky·x + sy·y + ty.
struct Transform {
  float sx = 1, ky = 0, kx = 0, sy = 1, tx = 0, ty = 0;
  static Transform translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static Transform scale(float x, float y) { return {x, 0, 0, y, 0, 0}; }
  // This transform, then `outer`.
  Transform then(const Transform& outer) const;
  Point apply(Point p) const;
};

enum class FillRule : std::uint8_t { NonZero, EvenOdd };
enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };

class Path {
 public:
  enum class Verb : std::uint8_t { Move, Line, Cubic, Close };
  // Inline: paths are built point by point, often many per drawing.
  void move_to(Point p) {
    verbs_.push_back(Verb::Move);
    points_.push_back(p);
  }
  void line_to(Point p) {
    verbs_.push_back(Verb::Line);
    points_.push_back(p);
  }
  void cubic_to(Point c1, Point c2, Point end) {
    verbs_.push_back(Verb::Cubic);
    points_.push_back(c1);
    points_.push_back(c2);
    points_.push_back(end);
  }
  void close() {
    if (!verbs_.empty()) verbs_.push_back(Verb::Close);
  }
  // A rectangle of positive extent; answers false (and adds nothing) otherwise.
  bool rect(Rect r);
  bool empty() const { return verbs_.empty(); }
  // Empties the path and keeps its room, for a path built again and again.
  void clear() {
    verbs_.clear();
    points_.clear();
  }
  void transform(const Transform& t);
  // Bounds of the points (control points included); all zero for an empty path.
  Rect bounds() const;

  std::span<const Verb> verbs() const { return verbs_; }
  std::span<const Point> points() const { return points_; }

 private:
  std::vector<Verb> verbs_;
  std::vector<Point> points_;
};

// ---- Paints -------------------------------------------------------------------------

struct Colorant;

// Device-independent colours: grey, RGB and CMYK as ICCBased spaces (sRGB, the sRGB
// tone curve's grey and the document's CMYK profile), a separation as its colorant at a
// tint with the colorant's fallback as the alternate. `c` holds the components as bytes:
// one for grey, three for RGB, four for CMYK and the tint for a separation.
struct Color {
  enum class Space : std::uint8_t { Gray, Rgb, Cmyk, Separation } space = Space::Rgb;
  std::array<std::uint8_t, 4> c{};
  std::shared_ptr<const Colorant> colorant{};  // a separation's
  static Color gray(std::uint8_t v) { return {Space::Gray, {v, 0, 0, 0}, nullptr}; }
  static Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {Space::Rgb, {r, g, b, 0}, nullptr};
  }
  static Color cmyk(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) {
    return {Space::Cmyk, {c, m, y, k}, nullptr};
  }
  static Color separation(std::shared_ptr<const Colorant> colorant, std::uint8_t tint) {
    return {Space::Separation, {tint, 0, 0, 0}, std::move(colorant)};
  }
  // Separations compare by their colorants' names and fallbacks.
  friend bool operator==(const Color& a, const Color& b);
};

// An ink of its own: every plate (`All`), no plate (`None`, for cuts and varnishes) or
// the plate of that name. The fallback (grey, RGB or CMYK) is what it looks like where
// the ink is not to be had; a tint mixes it with the paper.
struct Colorant {
  enum class Kind : std::uint8_t { All, None, Named } kind = Kind::Named;
  std::string name{};
  Color fallback{};
  friend bool operator==(const Colorant& a, const Colorant& b) {
    return a.kind == b.kind && a.name == b.name && a.fallback == b.fallback;
  }
};

inline bool operator==(const Color& a, const Color& b) {
  if (a.space != b.space || a.c != b.c) return false;
  if (a.colorant == b.colorant) return true;
  return a.colorant && b.colorant && *a.colorant == *b.colorant;
}

struct Stop {
  Color color{};
  float offset = 0;  // in [0, 1], non-decreasing
  float opacity = 1;
};

// Coordinates are in gradient space; `transform` maps it onto the surface's space where
// the paint is used. Linear: `start` to `end`. Radial: from the focal circle (`focal`,
// `focal_radius`) to the circle (`end`, `radius`). Sweep: around `start`, angles from
// `start_angle` to `end_angle` in degrees.
struct Gradient {
  enum class Kind : std::uint8_t { Linear, Radial, Sweep } kind = Kind::Linear;
  Point start{0, 0}, end{1, 0};
  Point focal{0, 0};
  float focal_radius = 0, radius = 1;
  float start_angle = 0, end_angle = 360;
  std::vector<Stop> stops{};
  Transform transform{};
  bool anti_alias = true;
};

class Document;
class Surface;

// A tiling cell drawn once and repeated every `width` × `height` from its origin.
class Tiling {
 public:
  Tiling();
  ~Tiling();
  Tiling(const Tiling&);
  Tiling& operator=(const Tiling&);

 private:
  friend class Document;
  friend class Surface;
  friend struct detail::Access;

 public:
  struct Impl;

 private:
  std::shared_ptr<const Impl> impl_;
};

struct Pattern {
  Tiling cell;
  Transform transform{};
};

struct Paint {
  enum class Kind : std::uint8_t { Solid, Gradient, Pattern } kind = Kind::Solid;
  Color color{};
  std::shared_ptr<const Gradient> gradient{};
  std::shared_ptr<const Pattern> pattern{};
  static Paint solid(Color c) { return {Kind::Solid, c, nullptr, nullptr}; }
  static Paint of(Gradient g) {
    return {Kind::Gradient, {}, std::make_shared<const Gradient>(std::move(g)), nullptr};
  }
  static Paint of(Pattern p) {
    return {Kind::Pattern, {}, nullptr, std::make_shared<const Pattern>(std::move(p))};
  }
};

struct Fill {
  Paint paint{};
  float opacity = 1;
  FillRule rule = FillRule::NonZero;
};

struct Dash {
  std::vector<float> array{};
  float offset = 0;
};

struct Stroke {
  Paint paint{};
  float width = 1;
  float miter_limit = 4;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  float opacity = 1;
  std::optional<Dash> dash{};
};

// ---- Transparency -------------------------------------------------------------------

// How a group's colours mix with what lies below it.
enum class BlendMode : std::uint8_t {
  Normal,
  Multiply,
  Screen,
  Overlay,
  Darken,
  Lighten,
  ColorDodge,
  ColorBurn,
  HardLight,
  SoftLight,
  Difference,
  Exclusion,
  Hue,
  Saturation,
  Color,
  Luminosity
};

// Content drawn on a surface of its own and composited as one: faded and blended as a
// whole where it is drawn, or used as a soft mask. Its coordinates are those of the
// surface that draws it (or pushes it as a mask) at that moment; `bbox` bounds what
// shows of it in them.
struct GroupSettings {
  Rect bbox{};
  bool isolated = false;  // composited over transparency, not over what lies below
  bool knockout = false;  // each element over the group's backdrop, not over the others
};

class Group {
 public:
  Group();
  ~Group();
  Group(const Group&);
  Group& operator=(const Group&);

  struct Impl;

 private:
  friend class Document;
  friend class Surface;
  friend struct detail::Access;
  std::shared_ptr<const Impl> impl_;
};

// What of a mask group lets the content through: its luminosity over black, or its
// alpha. Outside the group's box nothing shows.
enum class MaskKind : std::uint8_t { Luminosity, Alpha };

// ---- Fonts --------------------------------------------------------------------------

struct VariationCoordinate {
  std::array<char, 4> tag{};
  float value = 0;
};

// Where a face's colour glyphs come from: the first of its colour tables present, COLR
// (layers and paint graphs), SVG documents, or PNG strikes (CBDT or sbix).
enum class ColorGlyphs : std::uint8_t { None, Colr, Svg, Png };

// One face of a TrueType or OpenType file. Cheap to copy; shared between documents and
// threads once built.
class Font {
 public:
  // Nothing when the data cannot be read as a font (or the instance cannot be made).
  static std::optional<Font> from_data(std::shared_ptr<const std::vector<std::uint8_t>> data,
                                       std::uint32_t index,
                                       std::vector<VariationCoordinate> coordinates = {});
  // The same over bytes another holds: `owner` keeps them alive and unchanged while the
  // font lives (a face's file shared with its caller instead of copied).
  static std::optional<Font> from_shared(std::span<const std::uint8_t> bytes,
                                         std::shared_ptr<const void> owner, std::uint32_t index,
                                         std::vector<VariationCoordinate> coordinates = {});
  std::string_view postscript_name() const;
  std::uint16_t glyph_count() const;
  // The default advance of a glyph, in font units, and the units per em.
  float advance(std::uint16_t glyph) const;
  std::uint16_t units_per_em() const;
  bool is_cff() const;
  // Drawn as Type 3 glyphs (a CFF2 face, which has no embeddable program form, or a
  // colour face).
  bool is_type3() const;
  ColorGlyphs color_glyphs() const;
  // The face's table as stored, empty when it has none; valid while the font lives.
  std::span<const std::uint8_t> table(std::array<char, 4> tag) const;
  // CPAL's first palette as straight RGBA bytes, or empty.
  std::span<const std::array<std::uint8_t, 4>> palette() const;
  // The glyph's outline at the instance, in font units with y up.
  Path outline(std::uint16_t glyph) const;
  // The glyph's ink box at the instance in font units, y up (x0, y0 below); none when it
  // has no extent.
  std::optional<Rect> extents(std::uint16_t glyph) const;
  // The PNG of the glyph at the largest strike, or empty; valid while the font lives.
  std::span<const std::uint8_t> png(std::uint16_t glyph) const;
  // The SVG document holding the glyph, or empty; valid while the font lives.
  std::span<const std::uint8_t> svg(std::uint16_t glyph) const;
  friend bool operator==(const Font& a, const Font& b) { return a.impl_ == b.impl_; }

  struct Impl;

 private:
  friend class Surface;
  friend class Document;
  friend struct detail::Access;
  explicit Font(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

// One positioned glyph of a run. The text range is in bytes of the run's UTF-8 text;
// glyphs of one cluster share it. Advances and offsets are in points.
struct Glyph {
  std::uint16_t id = 0;
  std::uint16_t text_start = 0, text_end = 0;
  float x_advance = 0, x_offset = 0, y_advance = 0, y_offset = 0;
};

// ---- Images and embedded PDF documents ----------------------------------------------

enum class ImageColor : std::uint8_t { Gray, Rgb };

// Pixels handed over already decoded. `color` holds width × height × channels samples of
// `bits_per_component` (8, or 16 big-endian), `alpha` (when present) one 8-bit sample per
// pixel. `identity` names the pixels: two sources with one identity are one image.
struct RasterSource {
  std::uint32_t width = 0, height = 0;
  ImageColor color_space = ImageColor::Rgb;
  std::uint8_t bits_per_component = 8;
  std::shared_ptr<const std::vector<std::uint8_t>> color{};
  std::shared_ptr<const std::vector<std::uint8_t>> alpha{};
  std::shared_ptr<const std::vector<std::uint8_t>> icc{};
  bool interpolate = false;
  utils::Hash128 identity{};
  // Compressed for speed over size: small images shown many times, such as colour glyphs.
  bool fast = false;
};

class Image {
 public:
  // The file is passed through; only its frame header is read. A CMYK file without a
  // CMYK profile of its own is in the document's CMYK profile.
  static std::expected<Image, std::string> jpeg(
      std::shared_ptr<const std::vector<std::uint8_t>> data,
      std::shared_ptr<const std::vector<std::uint8_t>> icc, bool interpolate);
  // Encoded when the document is finished, on the shared worker pool.
  static std::expected<Image, std::string> raster(RasterSource source);
  // A PNG file's compressed samples written as they are, for PNGs that need no change: 8-bit
  // grey or RGB without transparency, or a palette of 1 to 8 bits whose transparency
  // becomes a soft mask; not interlaced, without a colour profile or EXIF data. Any other
  // PNG, or one damaged or larger than `max_bytes` as four bytes a pixel, is refused, for
  // the caller to decode and hand over as a raster. The file's bytes name the image.
  static std::expected<Image, std::string> png(std::span<const std::uint8_t> data,
                                               std::uint64_t max_bytes);
  std::uint32_t width() const;
  std::uint32_t height() const;
  friend bool operator==(const Image& a, const Image& b) { return a.impl_ == b.impl_; }

  struct Impl;

 private:
  friend class Surface;
  friend class Document;
  friend struct detail::Access;
  explicit Image(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

// Whether an ICC profile's data is a profile of that colour space.
bool icc_matches(std::span<const std::uint8_t> profile, ImageColor space);

// A PDF file whose pages can be drawn as forms.
class EmbeddedPdf {
 public:
  static std::expected<EmbeddedPdf, std::string> from_bytes(
      std::shared_ptr<const std::vector<std::uint8_t>> data);
  std::size_t page_count() const;
  PdfVersion version() const;

  struct Impl;

 private:
  friend class Surface;
  friend class Document;
  friend struct detail::Access;
  explicit EmbeddedPdf(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

// ---- Refusals -----------------------------------------------------------------------

// A caller's own tag for where something was drawn from; refusals carry it back.
using Location = std::uint64_t;

enum class ErrorKind : std::uint8_t {
  Font,                    // font, message
  Limit,                   // limit
  DuplicateDestination,    //
  Image,                   // message, location
  EmbeddedPdfInvalidPage,  // location
  EmbeddedPdfVersion,      // location, version
  Image16Bit,              // image, location
  InvalidPageSize,         // from start_page
  Conformance,             // violations
};
enum class LimitKind : std::uint8_t { Float, Array, Dict };

// What a selected standard forbids and the document did. Each is found where it is
// written, so it carries the location drawn at when there is one.
enum class ViolationKind : std::uint8_t {
  StringTooLong,       // the title or an author beyond 32767 bytes
  PostScript,          // a calculator function (sweep gradients), location
  NotdefGlyph,         // text, font, location
  NoLanguage,          //
  NoTitle,             //
  NoDate,              //
  Transparency,        // location when drawn at one
  Interpolation,       // location when drawn at one
  EmbeddedFile,        // location
  EmbeddedFileNoDate,  // location
  EmbeddedFileNoDesc,  // location
  EmbeddedFileNoMime,  // location
  NotTagged,           //
  EmbeddedPdf,         // location
  NeedsVersion,        // feature, location
};
enum class VersionFeature : std::uint8_t { Annotations, HeadersFooters, TableHeaders };
// The standards that flagged a violation: the PDF/A level, PDF/UA-1, or both.
struct Validators {
  std::optional<PdfALevel> pdfa{};
  bool ua1 = false;
  bool empty() const { return !pdfa && !ua1; }
};
struct Violation {
  ViolationKind kind = ViolationKind::NoDate;
  Validators validators{};
  std::optional<Location> location{};
  std::string text{};
  std::optional<Font> font{};
  VersionFeature feature = VersionFeature::Annotations;
  bool at_image = false;  // transparency of an image's own pixels
};

struct Error {
  ErrorKind kind = ErrorKind::Font;
  std::vector<Violation> violations{};
  std::string message{};
  std::optional<Location> location{};
  std::optional<Font> font{};
  std::optional<Image> image{};
  LimitKind limit = LimitKind::Float;
  PdfVersion version = PdfVersion::Pdf17;
};

// ---- Document features ---------------------------------------------------------------

struct XyzDestination {
  std::size_t page = 0;
  Point point{};
};

struct Link {
  // One rectangle, or (when `quads` is not empty) quadrilaterals of four points each.
  Rect rect{};
  std::vector<std::array<Point, 4>> quads{};
  enum class Target : std::uint8_t { Uri, Named, Xyz } target = Target::Uri;
  std::string uri_or_name{};
  XyzDestination xyz{};
  std::optional<std::string> contents{};  // alternative text
};

enum class LabelStyle : std::uint8_t {
  Decimal,
  LowerRoman,
  UpperRoman,
  LowerLetters,
  UpperLetters
};
struct PageLabel {
  std::optional<LabelStyle> style{};
  std::optional<std::string> prefix{};
  std::optional<std::uint32_t> start{};
  friend bool operator==(const PageLabel&, const PageLabel&) = default;
};

struct PageSettings {
  float width = 0, height = 0;
  std::optional<Rect> trim_box{};  // left, top, right, bottom
  std::optional<PageLabel> label{};
};

struct OutlineItem {
  std::string title{};
  XyzDestination destination{};
  std::vector<OutlineItem> children{};
};

struct Date {
  std::uint16_t year = 2000;
  std::optional<std::uint8_t> month{}, day{}, hour{}, minute{}, second{};
  // Hours −23..23 and minutes 0..59 from UTC; none when the time zone is not known.
  std::optional<std::int8_t> offset_hour{};
  std::uint8_t offset_minute = 0;
};

enum class TextDirection : std::uint8_t { LeftToRight, RightToLeft };

struct Metadata {
  std::optional<std::string> title{}, description{}, creator{}, language{}, document_id{};
  std::vector<std::string> authors{}, keywords{};
  TextDirection direction = TextDirection::LeftToRight;
  std::optional<Date> creation_date{};
};

enum class AssociationKind : std::uint8_t { Source, Data, Alternative, Supplement, Unspecified };

// "type/subtype" with RFC 2045 token characters, parameters allowed.
bool mime_valid(std::string_view mime);

struct EmbeddedFile {
  std::string name{};
  std::optional<std::string> mime{};  // checked with mime_valid
  std::optional<std::string> description{};
  AssociationKind relationship = AssociationKind::Unspecified;
  std::shared_ptr<const std::vector<std::uint8_t>> data{};
  // Unset: the writer compresses (unless the document is readable).
  std::optional<bool> compress{};
  std::optional<Location> location{};
  std::optional<Date> modification_date{};
};

enum class EmbedResult : std::uint8_t { Added, DuplicateName, InvalidMime };

// The logical structure: elements of standard structure types whose children are other
// elements, marked content drawn on the pages (by the id `Surface::start_tagged` gave) or
// link annotations (by the id `Document::add_link` gave).
struct TagKid {
  enum class Kind : std::uint8_t { Node, Content, Annotation } kind = Kind::Node;
  std::size_t index = 0;
};
// One attribute of a structure element, under its owner's attribute dictionary.
struct TagAttr {
  enum class Owner : std::uint8_t { Layout, List, Table } owner = Owner::Layout;
  std::string key{};
  enum class Kind : std::uint8_t {
    Name,
    Number,
    Strings,
    Names,
    Numbers,
    NumberLists
  } kind = Kind::Name;
  std::string name{};                       // Kind::Name
  float number = 0;                         // Kind::Number
  std::vector<std::string> strings{};       // Kind::Strings: byte strings (header cell ids);
                                            // Kind::Names: names (one per side)
  std::vector<float> numbers{};             // Kind::Numbers: one per side, or a colour
  std::vector<std::vector<float>> lists{};  // Kind::NumberLists: a colour per side
};
struct TagNode {
  std::string role{};  // a standard structure type: P, H1, L, LI, Lbl, LBody, Span...
  std::optional<std::string> lang{}, alt{};
  std::vector<TagKid> kids{};
  std::optional<std::string> id{};  // unique in the tree; written with the ID tree
  std::vector<TagAttr> attrs{};
  // What a reader announces the element by (a heading's text), written as its title.
  std::optional<std::string> title{};
};
struct TagTree {
  std::optional<std::string> lang{};  // the document's language, as the tree settled it
  std::vector<TagNode> nodes{};
  std::vector<std::size_t> root{};  // the nodes directly below the root
};

// ---- Drawing ------------------------------------------------------------------------

// What draw_glyphs keeps of a run to draw it again: the operators that place its glyphs,
// and what it needs of the glyphs for the document's text map.
struct ShownGlyphs {
  std::string operators;
  // Each glyph with the text range it stands for, once per pair in the order met; a
  // glyph that goes on with its cluster has an empty range.
  struct Use {
    std::uint16_t glyph = 0;
    std::uint16_t start = 0, end = 0;
  };
  std::vector<Use> uses;
  // The font's glyph count when every glyph is in it and none is .notdef; else 0, and
  // every glyph is looked at again.
  std::size_t glyph_count = 0;
  float right = 0;  // the origin's x plus the advances
};

// What draw_glyphs keeps of a run of `text` drawn at `origin`, for its `shown` argument,
// for output that is `readable` or not. Needs no document: runs can be made on any
// thread ahead of the page they are drawn on.
ShownGlyphs glyph_operators(Point origin, std::span<const Glyph> glyphs, const Font& font,
                            std::string_view text, float size, bool readable);

// The operator `Surface::push_transform` writes for `t`, appended to `out`. Needs no
// document: a page's transforms can be written on any thread ahead of the page.
void append_transform_operator(std::string& out, const Transform& t);

class Surface {
 public:
  void push_transform(const Transform& t);
  // The same, `op` being what append_transform_operator gives for `t`: copied rather than
  // written again, unless the document counts the numbers it writes.
  void push_transform(const Transform& t, std::string_view op);
  void pop_transform();
  void push_clip(const Path& path, FillRule rule);
  void pop_clip();
  void set_fill(std::optional<Fill> fill);
  void set_stroke(std::optional<Stroke> stroke);
  // The same, copied into what the surface keeps: a dash no longer than one set before
  // takes the room that one had.
  void set_fill(const Fill& fill);
  void set_stroke(const Stroke& stroke);
  void draw_path(const Path& path);
  // Room for about `bytes` more bytes of content, from a caller that can tell how much
  // it is about to draw: the stream then grows less often. Bounded.
  void reserve(std::size_t bytes);
  // Drawn as text in `font` at `size` points, extractable through the run's text.
  // `shown`, when given, keeps what the run needs to be drawn again: empty, it is filled;
  // filled, its operators are written as they are. A caller keeps it for a run of the
  // same glyphs, advances, text, size and font at the same origin, and the output is
  // the same. Where `shows_kept` says so for the filled `shown`, `glyphs` may be empty:
  // they are not read.
  void draw_glyphs(Point origin, std::span<const Glyph> glyphs, const Font& font,
                   std::string_view text, float size,
                   std::shared_ptr<const ShownGlyphs>* shown = nullptr);
  // Whether draw_glyphs draws a run in `font` from `shown` alone: a caller that keeps
  // runs need not keep their glyphs, only make them again where this says no.
  bool shows_kept(const Font& font, const ShownGlyphs& shown) const;
  void draw_image(const Image& image, Size size);
  void draw_pdf_page(const EmbeddedPdf& pdf, std::size_t page, Size size);
  // The group composited as one, faded by `opacity` and mixed by `blend`. A group of
  // another document draws nothing.
  void draw_group(const Group& group, float opacity = 1, BlendMode blend = BlendMode::Normal);
  // What is drawn until the matching `pop_mask` is composited as one group and shown
  // through `mask`; masks pushed inside it multiply with it. A mask of another document
  // leaves the content unmasked.
  void push_mask(const Group& mask, MaskKind kind);
  void pop_mask();
  // Refusals met while drawing carry this location.
  void set_location(std::optional<Location> location);
  // Marked content: a span of the structure (its id, for `TagKid`; none on a surface
  // that is not a page's), or an artifact; each ends with `end_marked`.
  // `lang`: the span's own language (an RFC 3066 tag), where it differs from its element's.
  std::optional<std::size_t> start_tagged(std::optional<std::string_view> lang = std::nullopt);
  // An artifact of no stated type, or a background one, with the box it covers in this
  // surface's coordinates when it has one.
  // What an artifact is, as PDF names it: the pagination kinds (header, footer,
  // watermark, and from PDF 2.0 page and line numbers, redaction and Bates numbering;
  // before, those are pagination without a subtype), page, layout and background.
  enum class ArtifactType : std::uint8_t {
    Unspecified,
    Background,
    Header,
    Footer,
    Watermark,
    PageNumber,
    LineNumber,
    Redaction,
    Bates,
    Page,
    Pagination,
    Layout,
  };
  void start_artifact(ArtifactType type = ArtifactType::Unspecified,
                      std::optional<Rect> bbox = std::nullopt);
  void end_marked();

  // The content written so far, by its length, and what was written since such a mark;
  // `append_content` writes bytes as they are. For a caller that draws one run over and
  // over at new places and can tell the surface's state came back to where it was: it
  // writes the run's operators again itself, without drawing it.
  std::size_t content_size() const;
  std::string_view content_since(std::size_t mark) const;
  void append_content(std::string_view bytes);
  // Writes again the `size` bytes it wrote from `at` (nothing when they are not all
  // there): a run written again needs no copy of its own of what it wrote before.
  void append_own_content(std::size_t at, std::size_t size);

  struct Impl;
  Surface(Surface&&) noexcept;
  Surface& operator=(Surface&&) noexcept;
  ~Surface();

 private:
  friend class Document;
  friend struct detail::Access;
  explicit Surface(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A page's drawing as one document made it, to draw again in another document that
// stands where the first stood for all the page used: the content stream, and the
// fonts, glyph texts, colour spaces and opacity states in the order the page first
// used them. Cheap to copy; shared between threads once made.
class PageRecord {
 public:
  PageRecord();
  ~PageRecord();
  PageRecord(const PageRecord&);
  PageRecord& operator=(const PageRecord&);
  // About what it holds, for a caller's size bound.
  std::size_t bytes() const;

  struct Impl;

 private:
  friend class Document;
  std::shared_ptr<const Impl> impl_;
};

// Draws colour glyphs from what only its owner reads (images, paint graphs, SVG). It is
// called while the document is finished, once per glyph and text colour used; it may
// run on any thread a document is finished on.
class GlyphPainter {
 public:
  virtual ~GlyphPainter() = default;
  // Whether `paint` draws the glyph; when not, it is drawn from its layers or outline.
  virtual bool paints(const Font& font, std::uint16_t glyph) const = 0;
  // Whether its drawing takes the text's colour, so that it is drawn once per colour.
  virtual bool uses_foreground(const Font& font, std::uint16_t glyph) const = 0;
  // Called before the glyphs of `font` are painted, with all of them: work that does not
  // touch the document may be done ahead, on other threads.
  virtual void prepare(const Font& font, std::span<const std::uint16_t> glyphs) const {
    (void)font;
    (void)glyphs;
  }
  // Draws the glyph on `surface`, whose units are the font's with y up and the glyph's
  // origin at 0,0. `foreground` is the text's colour; `document` is where groups and
  // tilings for it are made.
  virtual void paint(Document& document, const Font& font, std::uint16_t glyph, Color foreground,
                     Surface& surface) const = 0;
};

class Document {
 public:
  explicit Document(Settings settings = {});
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;

  // False when the name is taken (the first one stays, and finish refuses).
  bool add_destination(std::string name, XyzDestination destination);

  // Starts a page (ending one still open). Sides below 3pt are raised to 3pt; a side
  // that is not a positive finite number is refused.
  std::expected<void, Error> start_page(const PageSettings& page);
  // The open page's surface; with no page open, a surface whose drawing is dropped.
  Surface& surface();
  // The annotation's id for the structure tree; none with no page open.
  std::optional<std::size_t> add_link(Link link);
  // Writes the page's content (compressed) and frees it.
  void end_page();
  // Records what the open page's drawing asks of the document, for `end_page_recorded`.
  // Only where drawing it again comes out exact: no standard selected, no PDF 1.4
  // limits counted.
  void record_page();
  // Ends the page as `end_page` does, with what it recorded: none when nothing was, or
  // when the page drew what a record does not hold (gradients, patterns, groups, masks,
  // imported pages, marked content, another surface). Images it holds.
  std::optional<PageRecord> end_page_recorded();
  // Draws a record on the open page, before anything else is drawn on it, when this
  // document would draw the page as the record's did; false, with nothing drawn or
  // changed, otherwise. What is drawn on the page after it follows the record's content,
  // from the state a page starts in.
  bool replay_page(const PageRecord& record);

  // A cell of `width` × `height` points drawn on its own surface; `end_tiling` makes it a
  // tiling usable on every page.
  Surface start_tiling(float width, float height);
  Tiling end_tiling(Surface&& cell);
  // A transparency group drawn on its own surface; `end_group` makes it usable on every
  // page, as a group or as a mask.
  Surface start_group(GroupSettings settings);
  Group end_group(Surface&& content);

  EmbedResult embed_file(EmbeddedFile file);
  void set_outline(std::vector<OutlineItem> outline);
  void set_metadata(Metadata metadata);
  // A tagged file: the structure tree with its marked content.
  void set_tag_tree(TagTree tree);

  // What `finish` does first: the last page ended and the pages' content, images and
  // fonts written, none of which needs the metadata, outline or structure tree. Called
  // ahead, a caller can make those meanwhile; no page starts after it. `finish` reports
  // what it met.
  void finish_pages();
  // The file, or the first refusal met.
  std::expected<std::vector<std::uint8_t>, Error> finish() &&;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvane::pdfw

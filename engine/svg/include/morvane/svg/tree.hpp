#pragma once
// The tree an SVG document becomes, ready to be walked and drawn: groups carry a
// transform, opacity, clip, mask and filters; leaves are filled and stroked paths,
// raster images and text chunks whose characters are already split into face runs.
// Every shape is a path of moves, lines and cubics in its group's coordinates, and
// markers, `use` and `switch` are already expanded. Paint servers, clips and masks are
// shared between the nodes that refer to them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvane::svg {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(Point, Point) = default;
};

// An axis-aligned box; `valid` is false for the box of nothing.
struct Rect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool valid = false;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
  void include(Point p);
  void include(const Rect& r);
  friend bool operator==(const Rect&, const Rect&) = default;
};

// x' = a x + c y + e, y' = b x + d y + f.
struct Transform {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  static Transform translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Transform scale(double x, double y) { return {x, 0, 0, y, 0, 0}; }
  static Transform rotate(double degrees);
  // This transform applied after `inner`.
  Transform then_after(const Transform& inner) const;
  Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  bool is_identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
  std::optional<Transform> inverse() const;
  friend bool operator==(const Transform&, const Transform&) = default;
};

// A shared run of bytes whose owner keeps it alive (the caller's data is never copied).
struct Blob {
  std::shared_ptr<const void> owner;
  std::string_view bytes;
};

enum class Verb : std::uint8_t { Move, Line, Cubic, Close };

// Move and Line take one point, Cubic three, Close none.
struct PathData {
  std::vector<Verb> verbs;
  std::vector<Point> points;
  bool empty() const { return verbs.empty(); }
  // The tight box of the curves (cubic extremes), untransformed or under `t`.
  Rect bounds() const;
  Rect bounds(const Transform& t) const;
};

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(Color, Color) = default;
};

enum class Units : std::uint8_t { UserSpaceOnUse, ObjectBoundingBox };
enum class Spread : std::uint8_t { Pad, Reflect, Repeat };

struct Stop {
  double offset = 0;  // 0..1, never decreasing
  Color color;
  double opacity = 1;
};

struct LinearGradient {
  std::string id;
  double x1 = 0, y1 = 0, x2 = 1, y2 = 0;
  Units units = Units::ObjectBoundingBox;
  Transform transform;
  Spread spread = Spread::Pad;
  std::vector<Stop> stops;
};

struct RadialGradient {
  std::string id;
  double cx = 0.5, cy = 0.5, r = 0.5, fx = 0.5, fy = 0.5, fr = 0;
  Units units = Units::ObjectBoundingBox;
  Transform transform;
  Spread spread = Spread::Pad;
  std::vector<Stop> stops;
};

struct Group;
struct Pattern;

struct Paint {
  std::variant<Color, std::shared_ptr<const LinearGradient>, std::shared_ptr<const RadialGradient>,
               std::shared_ptr<const Pattern>>
      v;
};

enum class FillRule : std::uint8_t { NonZero, EvenOdd };
enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, MiterClip, Round, Bevel, Arcs };

struct Fill {
  Paint paint;
  double opacity = 1;
  FillRule rule = FillRule::NonZero;
};

struct Stroke {
  Paint paint;
  double opacity = 1;
  double width = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  double miter_limit = 4;
  std::vector<double> dashes;  // empty: solid; else an even count of positive lengths
  double dash_offset = 0;
};

struct Path {
  std::string id;
  bool visible = true;
  bool stroke_first = false;  // paint-order puts the stroke under the fill
  std::optional<Fill> fill;
  std::optional<Stroke> stroke;
  PathData data;
};

enum class ImageKind : std::uint8_t { Png, Jpeg, Gif, Webp };

// How a box of one aspect fits into a box of another.
struct AspectRatio {
  enum class Align : std::uint8_t {
    None,
    XMinYMin,
    XMidYMin,
    XMaxYMin,
    XMinYMid,
    XMidYMid,
    XMaxYMid,
    XMinYMax,
    XMidYMax,
    XMaxYMax
  };
  Align align = Align::XMidYMid;
  bool slice = false;  // cover the box rather than fit into it
  friend bool operator==(AspectRatio, AspectRatio) = default;
};

// A raster image drawn into `view`, its pixels fitted by `aspect`.
struct Image {
  std::string id;
  bool visible = true;
  Rect view;
  AspectRatio aspect;
  ImageKind kind = ImageKind::Png;
  Blob data;
};

using FaceId = std::uint32_t;
enum class FontStyle : std::uint8_t { Normal, Italic, Oblique };
enum class FontStretch : std::uint8_t {
  UltraCondensed,
  ExtraCondensed,
  Condensed,
  SemiCondensed,
  Normal,
  SemiExpanded,
  Expanded,
  ExtraExpanded,
  UltraExpanded
};
enum class TextAnchor : std::uint8_t { Start, Middle, End };

// Characters of one span that one face is to show: bytes [start, end) of the span's text.
struct FaceRun {
  FaceId face = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

struct TextSpan {
  std::string text;  // white space already collapsed or kept as xml:space says
  std::vector<std::string> families;
  double font_size = 12;
  FontStyle style = FontStyle::Normal;
  std::uint16_t weight = 400;
  FontStretch stretch = FontStretch::Normal;
  std::optional<Fill> fill;
  std::optional<Stroke> stroke;
  double letter_spacing = 0;
  double word_spacing = 0;
  double baseline_shift = 0;  // upwards, user units
  bool underline = false, overline = false, line_through = false;
  bool visible = true;
  std::string lang;
  // Per character (by code point, of the chunk counted from its start); missing
  // entries are absent.
  std::vector<std::optional<double>> x, y, dx, dy, rotate;
  // Characters no face has stay outside every run.
  std::vector<FaceRun> runs;
};

// A run of text that starts at an absolute position (the first span's x/y entry).
struct TextChunk {
  double x = 0, y = 0;
  TextAnchor anchor = TextAnchor::Start;
  std::optional<PathData> text_path;   // the path the chunk runs along
  double start_offset = 0;             // user units, or a fraction of the path's length
  bool start_offset_fraction = false;  // a percentage was given
  std::vector<TextSpan> spans;
};

struct Text {
  std::string id;
  std::vector<TextChunk> chunks;
};

struct Node;

struct ClipPath {
  std::string id;
  Units units = Units::UserSpaceOnUse;
  Transform transform;
  std::shared_ptr<const ClipPath> clip;  // a clip of the clip
  std::shared_ptr<const Group> root;     // paths with their clip-rule as fill rule
};

struct Mask {
  std::string id;
  enum class Kind : std::uint8_t { Luminance, Alpha };
  Kind kind = Kind::Luminance;
  Units units = Units::ObjectBoundingBox;
  Units content_units = Units::UserSpaceOnUse;
  Rect rect;  // in `units`
  std::shared_ptr<const Mask> mask;
  std::shared_ptr<const Group> root;
};

struct Pattern {
  std::string id;
  Units units = Units::ObjectBoundingBox;
  Units content_units = Units::UserSpaceOnUse;
  Transform transform;
  Rect rect;
  std::optional<Rect> view_box;
  AspectRatio aspect;
  std::shared_ptr<const Group> root;
};

// One filter primitive: its element name, the region it writes, the inputs it reads
// (`in`, then `in2`: standard names or earlier results, empty for the default), its
// result name and its own attributes, cascaded; flood and lighting colours as
// #rrggbbaa, and the colour space the primitive works in when one was inherited.
struct FilterPrimitive {
  std::string kind;  // "feGaussianBlur", ...
  std::optional<double> x, y, width, height;
  std::vector<std::string> inputs;  // "SourceGraphic", "SourceAlpha", ... or a result
  std::string result;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<FilterPrimitive> children;  // feMerge nodes, transfer functions, lights
  // What an feImage shows: an element of the document (wrapped in a group, drawn in the
  // filtered element's user space), or a raster fitted into the primitive's subregion by
  // its `aspect` (its `view` unset). Neither: transparent black.
  std::shared_ptr<const Group> element;
  std::shared_ptr<const Image> raster;
};

struct Filter {
  std::string id;
  Units units = Units::ObjectBoundingBox;
  Units primitive_units = Units::UserSpaceOnUse;
  Rect rect;
  std::vector<FilterPrimitive> primitives;
};

struct Group {
  std::string id;
  Transform transform;  // relative to the parent group
  double opacity = 1;
  std::string blend = "normal";
  bool isolate = false;
  std::shared_ptr<const ClipPath> clip;
  std::shared_ptr<const Mask> mask;
  std::vector<std::shared_ptr<const Filter>> filters;
  std::vector<Node> children;
};

struct Node {
  std::variant<Group, Path, Image, Text> v;
};

}  // namespace morvane::svg

/*
 * Names what the cleaner may keep or must drop, as constant lists with no logic of their own. A
 * base set covers ordinary markup, the Material and Writer lists add to it, and the Svg lists form
 * a separate vocabulary. A custom element brings its attributes and classes in one row, but for
 * standard elements these stand in different tables, so admitting something new can take an entry
 * in several of them.
 */
#pragma once
// The configuration tables of the sanitiser, as data. Every list is written out in full
// here and nowhere else; the builders only combine them.

#include <array>
#include <initializer_list>
#include <string_view>

namespace quarnel::html::tables {

using namespace std::string_view_literals;

// The sv suffix lets the array deduce its type and length; a plain literal among these entries
// would not compile. input and section are left to kWriterElements.
inline constexpr std::array kBaseElements = {
    "a"sv,      "abbr"sv,   "acronym"sv,    "area"sv,   "article"sv, "aside"sv,      "b"sv,
    "bdi"sv,    "bdo"sv,    "blockquote"sv, "br"sv,     "caption"sv, "center"sv,     "cite"sv,
    "code"sv,   "col"sv,    "colgroup"sv,   "data"sv,   "dd"sv,      "del"sv,        "details"sv,
    "dfn"sv,    "div"sv,    "dl"sv,         "dt"sv,     "em"sv,      "figcaption"sv, "figure"sv,
    "footer"sv, "h1"sv,     "h2"sv,         "h3"sv,     "h4"sv,      "h5"sv,         "h6"sv,
    "header"sv, "hgroup"sv, "hr"sv,         "i"sv,      "img"sv,     "ins"sv,        "kbd"sv,
    "li"sv,     "map"sv,    "mark"sv,       "nav"sv,    "ol"sv,      "p"sv,          "pre"sv,
    "q"sv,      "rp"sv,     "rt"sv,         "rtc"sv,    "ruby"sv,    "s"sv,          "samp"sv,
    "small"sv,  "span"sv,   "strike"sv,     "strong"sv, "sub"sv,     "summary"sv,    "sup"sv,
    "table"sv,  "tbody"sv,  "td"sv,         "th"sv,     "thead"sv,   "time"sv,       "tr"sv,
    "tt"sv,     "u"sv,      "ul"sv,         "var"sv,    "wbr"sv,
};

// dir is not among these: the base rows give it to bdo alone, and kWriterGenericAttributes lists
// it as a generic one.
inline constexpr std::array kBaseGenericAttributes = {"lang"sv, "title"sv};

// Lower case and without the colon. A scheme not listed, such as javascript or data, has no entry
// to match, so each addition widens what a link or an image source may name.
inline constexpr std::array kUrlSchemes = {
    "bitcoin"sv, "ftp"sv,         "ftps"sv,   "geo"sv,    "http"sv,  "https"sv, "im"sv,
    "irc"sv,     "ircs"sv,        "magnet"sv, "mailto"sv, "mms"sv,   "mx"sv,    "news"sv,
    "nntp"sv,    "openpgp4fpr"sv, "sip"sv,    "sms"sv,    "smsto"sv, "ssh"sv,   "tel"sv,
    "url"sv,     "webcal"sv,      "wtai"sv,   "xmpp"sv,
};

// One row stands for every pairing: blockquote and q with cite means two permissions. An
// initializer_list doesn't own its entries, so rows belong in namespace-scope tables like these;
// one built inside a function could dangle after it returns.
struct ElementAttributes {
  std::initializer_list<std::string_view> elements;
  std::initializer_list<std::string_view> attributes;
};

// No row grants id, class or style. Ids have their own element lists, and class names are granted
// one by one in the class tables. th takes the td attributes and scope besides.
inline const std::initializer_list<ElementAttributes> kBaseElementAttributes = {
    {{"a"}, {"href", "hreflang"}},
    {{"bdo"}, {"dir"}},
    {{"blockquote", "q"}, {"cite"}},
    {{"col", "colgroup"}, {"align", "char", "charoff", "span"}},
    {{"del", "ins"}, {"cite", "datetime"}},
    {{"hr"}, {"align", "size", "width"}},
    {{"img"}, {"align", "alt", "height", "src", "width"}},
    {{"ol"}, {"start"}},
    {{"table"}, {"align", "char", "charoff", "summary"}},
    {{"tbody", "tfoot", "thead", "tr"}, {"align", "char", "charoff"}},
    {{"td"}, {"align", "char", "charoff", "colspan", "headers", "rowspan"}},
    {{"th"}, {"align", "char", "charoff", "colspan", "headers", "rowspan", "scope"}},
};

// The rule a custom element's attribute value must meet.
enum class ValueRule : unsigned char { Any, Empty, IconName, KeyName, AnnotationNumber };

// Naming an attribute is not enough, its value must meet the rule too: data-selected carries
// Empty, so it serves as a bare flag, while data-title takes Any.
struct CustomAttribute {
  std::string_view name;
  ValueRule rule;
};

// Empty braces grant nothing: qnv-tabs has no attribute or class, while qnv-details brings
// data-open and the alert classes.
struct CustomElement {
  std::string_view name;
  std::initializer_list<CustomAttribute> attributes;
  std::initializer_list<std::string_view> classes;
};

// Shared by qnv-details and the div row of kWriterClassLists, so a new alert kind is added once
// for both. markdown-alert-title is kept apart because it goes on other elements, qnv-summary and
// p.
inline const std::initializer_list<std::string_view> kAlertClasses = {
    "markdown-alert",           "markdown-alert-note",    "markdown-alert-tip",
    "markdown-alert-important", "markdown-alert-warning", "markdown-alert-caution",
};

// A note of annotated code held under a list item (an <li> once the page is finished).
inline constexpr std::string_view kNoteElement = "qnv-note";

// The elements the program's own passes write, in this order.
inline const std::initializer_list<CustomElement> kCustomElements = {
    {"qnv-tabs", {}, {}},
    {"qnv-tab", {{"data-title", ValueRule::Any}, {"data-selected", ValueRule::Empty}}, {}},
    {"qnv-tab-label", {}, {}},
    {"qnv-md", {}, {}},
    {"qnv-grid", {}, {}},
    {"qnv-cards", {}, {}},
    {"qnv-icon", {{"data-name", ValueRule::IconName}}, {}},
    {"qnv-keys", {}, {}},
    {"qnv-key", {{"data-key", ValueRule::KeyName}}, {}},
    {"qnv-details", {{"data-open", ValueRule::Empty}}, kAlertClasses},
    {"qnv-summary", {}, {"markdown-alert-title"}},
    {"qnv-annotated", {}, {}},
    {"qnv-notes", {}, {}},
    {kNoteElement, {}, {}},
    {"qnv-annotation", {{"data-n", ValueRule::AnnotationNumber}}, {}},
};

// Elements whose content never reaches the preview.
inline constexpr std::array kRemovedWithContent = {
    "script"sv, "style"sv, "template"sv, "noscript"sv,
    "iframe"sv, "title"sv, "noembed"sv,  "noframes"sv,
};

inline constexpr std::array kIdElements = {"h1"sv, "h2"sv, "h3"sv, "h4"sv,
                                           "h5"sv, "h6"sv, "a"sv,  "li"sv};

// The site theme's additions.
inline constexpr std::array kMaterialIdElements = {"p"sv, "img"sv};
// The same ten elements as kIdElements and kMaterialIdElements together; span is not one of them
// and has its one class in kMaterialSpanClasses.
inline constexpr std::array kMaterialClassElements = {"a"sv,  "p"sv,  "li"sv, "img"sv, "h1"sv,
                                                      "h2"sv, "h3"sv, "h4"sv, "h5"sv,  "h6"sv};
inline constexpr std::array kMaterialClasses = {"md-button"sv, "md-button--primary"sv, "annotate"sv,
                                                "center"sv};
inline constexpr std::array kMaterialSpanClasses = {"qnv-code-title"sv};

// Neither is in kBaseElements, so this list is what brings them in; their attributes stand in
// kWriterElementAttributes, and the class of section in kWriterClassLists.
inline constexpr std::array kWriterElements = {"input"sv, "section"sv};
inline constexpr std::array kWriterGenericAttributes = {"data-sourcepos"sv, "dir"sv};

// What the HTML writer puts on standard elements.
inline const std::initializer_list<ElementAttributes> kWriterElementAttributes = {
    {{"pre"}, {"lang"}},
    {{"th", "td"}, {"align", "data-qnv-value", "data-qnv-symbol"}},
    {{"input"}, {"type", "checked", "disabled", "aria-label"}},
    {{"a"},
     {"aria-label", "data-footnote-ref", "data-footnote-backref", "data-footnote-backref-idx"}},
    {{"span", "code"}, {"data-math-style"}},
    {{"section"}, {"data-footnotes"}},
};

struct ClassList {
  std::string_view element;
  std::initializer_list<std::string_view> classes;
};

// a and p also stand in kMaterialClassElements, so one element can draw class names from both
// tables; combining them means joining the sets.
inline const std::initializer_list<ClassList> kWriterClassLists = {
    {"section", {"footnotes"}}, {"dl", {"qnv-front-matter"}}, {"a", {"footnote-backref"}},
    {"sup", {"footnote-ref"}},  {"div", kAlertClasses},       {"p", {"markdown-alert-title"}},
};

// SVG names are case sensitive, so clipPath and linearGradient keep their capitals. style and
// title are listed here although kRemovedWithContent names them for HTML, so the two vocabularies
// can't be merged. image, a and the animation elements are absent.
inline constexpr std::array kSvgElements = {
    "svg"sv,
    "g"sv,
    "path"sv,
    "rect"sv,
    "circle"sv,
    "ellipse"sv,
    "line"sv,
    "polyline"sv,
    "polygon"sv,
    "text"sv,
    "tspan"sv,
    "defs"sv,
    "clipPath"sv,
    "mask"sv,
    "linearGradient"sv,
    "radialGradient"sv,
    "stop"sv,
    "title"sv,
    "desc"sv,
    "use"sv,
    "symbol"sv,
    "marker"sv,
    "pattern"sv,
    "style"sv,
    "filter"sv,
    "feDropShadow"sv,
    "feGaussianBlur"sv,
    "feOffset"sv,
    "feFlood"sv,
    "feComposite"sv,
    "feMerge"sv,
    "feMergeNode"sv,
    "feBlend"sv,
    "feColorMatrix"sv,
};

// foreignObject can hold HTML, which the SVG lists don't describe, so it goes with all it
// contains; taking off the tag alone would leave its children in the drawing.
inline constexpr std::array kSvgRemovedWithContent = {"script"sv, "foreignObject"sv};

// Matched by local name: "xlink" is the xmlns:xlink declaration, "href" covers xlink:href.
inline constexpr std::array kSvgGenericAttributes = {
    "id"sv,
    "class"sv,
    "style"sv,
    "role"sv,
    "name"sv,
    "version"sv,
    "xmlns"sv,
    "xlink"sv,
    "href"sv,
    "space"sv,
    "viewBox"sv,
    "preserveAspectRatio"sv,
    "transform"sv,
    "d"sv,
    "points"sv,
    "pathLength"sv,
    "x"sv,
    "y"sv,
    "x1"sv,
    "y1"sv,
    "x2"sv,
    "y2"sv,
    "cx"sv,
    "cy"sv,
    "r"sv,
    "rx"sv,
    "ry"sv,
    "fx"sv,
    "fy"sv,
    "dx"sv,
    "dy"sv,
    "width"sv,
    "height"sv,
    "rotate"sv,
    "textLength"sv,
    "lengthAdjust"sv,
    "fill"sv,
    "fill-opacity"sv,
    "fill-rule"sv,
    "stroke"sv,
    "stroke-width"sv,
    "stroke-opacity"sv,
    "stroke-dasharray"sv,
    "stroke-dashoffset"sv,
    "stroke-linecap"sv,
    "stroke-linejoin"sv,
    "stroke-miterlimit"sv,
    "opacity"sv,
    "color"sv,
    "display"sv,
    "visibility"sv,
    "overflow"sv,
    "clip-path"sv,
    "clip-rule"sv,
    "mask"sv,
    "filter"sv,
    "marker-start"sv,
    "marker-mid"sv,
    "marker-end"sv,
    "paint-order"sv,
    "vector-effect"sv,
    "shape-rendering"sv,
    "text-rendering"sv,
    "pointer-events"sv,
    "font-family"sv,
    "font-size"sv,
    "font-style"sv,
    "font-weight"sv,
    "font-variant"sv,
    "text-anchor"sv,
    "dominant-baseline"sv,
    "alignment-baseline"sv,
    "baseline-shift"sv,
    "letter-spacing"sv,
    "word-spacing"sv,
    "text-decoration"sv,
    "writing-mode"sv,
    "offset"sv,
    "stop-color"sv,
    "stop-opacity"sv,
    "gradientUnits"sv,
    "gradientTransform"sv,
    "spreadMethod"sv,
    "patternUnits"sv,
    "patternContentUnits"sv,
    "patternTransform"sv,
    "clipPathUnits"sv,
    "maskUnits"sv,
    "maskContentUnits"sv,
    "markerWidth"sv,
    "markerHeight"sv,
    "markerUnits"sv,
    "refX"sv,
    "refY"sv,
    "orient"sv,
    "filterUnits"sv,
    "primitiveUnits"sv,
    "flood-color"sv,
    "flood-opacity"sv,
    "stdDeviation"sv,
    "in"sv,
    "in2"sv,
    "result"sv,
    "mode"sv,
    "operator"sv,
    "k1"sv,
    "k2"sv,
    "k3"sv,
    "k4"sv,
    "values"sv,
    "type"sv,
};

// Prefixes cover names such as aria-label and data-name without an entry for each; the HTML tables
// name each data- attribute in full.
inline constexpr std::array kSvgGenericPrefixes = {"aria-"sv, "data-"sv};

// A namespace is an identifier compared letter by letter and not an address to load, so changing
// even its scheme would name a different namespace.
inline constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
inline constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";

// css_loads_nothing refuses any style text holding one of these (ASCII lower case).
inline constexpr std::array kCssRefused = {
    "\\"sv,        "<"sv,           "/*"sv,          "@import"sv,
    "src("sv,      "image-set("sv,  "image("sv,      "cross-fade("sv,
    "element("sv,  "expression("sv, "javascript:"sv, "-moz-binding"sv,
    "behavior:"sv,
};

// Attributes whose value is a URL, checked against the scheme list when they survive.
inline constexpr std::array kUrlAttributes = {
    "href"sv,       "src"sv,      "cite"sv,   "action"sv, "formaction"sv, "data"sv,     "poster"sv,
    "background"sv, "longdesc"sv, "usemap"sv, "ping"sv,   "codebase"sv,   "manifest"sv, "icon"sv,
};

}  // namespace quarnel::html::tables

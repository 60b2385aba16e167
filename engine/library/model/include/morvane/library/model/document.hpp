#pragma once
// The document element's field types: the path of a bundle's file and the output
// formats; the show-set that hands a document's own settings to its body.

#include <cstdint>
#include <optional>
#include <string>

#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/datetime.hpp"
#include "morvane/library/foundations/path.hpp"
#include "morvane/library/foundations/styles.hpp"

namespace morvane::library {

// A path inside a bundle's output; a default-made one (no element holds it) is empty.
struct DocumentPath {
  std::optional<BundlePath> path;
  std::string text() const;
  friend bool operator==(const DocumentPath&, const DocumentPath&) = default;
};

template <>
struct Cast<DocumentPath> {
  static Value into(const DocumentPath& p);
  static bool castable(const Value& v) { return Cast<BundlePath>::castable(v); }
  static HintedStrResult<DocumentPath> from(const Value& v);
  static CastInfo info() { return Cast<BundlePath>::info(); }
};

// An asset's bytes; a string gives its UTF-8 encoding.
struct AssetData {
  Bytes bytes;
  friend bool operator==(const AssetData& a, const AssetData& b) {
    return a.bytes.view() == b.bytes.view();
  }
};

template <>
struct Cast<AssetData> {
  static Value into(const AssetData& d) { return Value(d.bytes); }
  static bool castable(const Value& v);
  static HintedStrResult<AssetData> from(const Value& v);
  static CastInfo info();
};

enum class PagedFormat : std::uint8_t { Pdf, Png, Svg };

// A paged format, or HTML.
struct DocumentFormat {
  bool html = false;
  PagedFormat paged = PagedFormat::Pdf;  // when not html
  // "pdf", "png", "svg" or "html".
  std::string_view word() const;
  friend bool operator==(const DocumentFormat&, const DocumentFormat&) = default;
};

// The words compare byte for byte: "PDF" is refused.
template <>
struct Cast<PagedFormat> {
  static Value into(PagedFormat f);
  static bool castable(const Value& v);
  static HintedStrResult<PagedFormat> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<DocumentFormat> {
  static Value into(const DocumentFormat& f);
  static bool castable(const Value& v);
  static HintedStrResult<DocumentFormat> from(const Value& v);
  static CastInfo info();
};

void hash_value(utils::StableHasher& h, const DocumentPath& p);
void hash_value(utils::StableHasher& h, const DocumentFormat& f);
void hash_value(utils::StableHasher& h, const OneOrMultiple<Str>& list);
void hash_value(utils::StableHasher& h, const AssetData& d);
void debug_value(std::string& out, const DocumentPath& p);
void debug_value(std::string& out, const AssetData& d);
void debug_value(std::string& out, const DocumentFormat& f);
void debug_value(std::string& out, const OneOrMultiple<Str>& list);
// Field by field, for the element's date setting.
inline bool operator==(const Datetime& a, const Datetime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.nanosecond == b.nanosecond;
}
void hash_value(utils::StableHasher& h, const Datetime& d);
void debug_value(std::string& out, const Datetime& d);
namespace gen {
using morvane::library::debug_value;
}  // namespace gen

// The paged and HTML targets refuse assets: only a bundle writes them.
SourceResult<Content> asset_unsupported_rule(const Content& elem, Engine& engine,
                                             const StyleChain& styles);

// Each setting the element itself gives, as a document style, for its body.
Styles document_show_set(const Content& elem, const StyleChain& styles);

}  // namespace morvane::library

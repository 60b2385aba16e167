#pragma once
// Citation styles as the user names them: an archived style by name (an older name keeps
// the warning it earned), or a CSL file by path or bytes; and the parsed style, shared and
// known by a 128-bit identity so that elements holding it hash and compare cheaply.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "morvane/csl/style.hpp"
#include "morvane/library/loading/load_error.hpp"
#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/library/loading/data_source.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library {

class Engine;

struct NamedCslStyle {
  std::uint8_t index = 0;                   // into the archive
  std::optional<SharedString> deprecation;  // set when an older name was written
  friend bool operator==(const NamedCslStyle&, const NamedCslStyle&) = default;
};

struct CslSource {
  std::variant<NamedCslStyle, DataSource> v;

  const NamedCslStyle* named() const { return std::get_if<NamedCslStyle>(&v); }
  void hash(DynHasher& h) const;
  friend bool operator==(const CslSource& a, const CslSource& b);
};

template <>
struct Cast<CslSource> {
  static Value into(const CslSource& s);
  static bool castable(const Value& v);
  static HintedStrResult<CslSource> from(const Value& v);
  // The path, string and bytes types, then every archive name with its description;
  // built once per process.
  static CastInfo info();
};

class CslStyle {
 public:
  CslStyle(std::shared_ptr<const csl::Style> style, utils::Hash128 identity)
      : style_(std::move(style)), identity_(identity) {}

  const csl::Style& get() const { return *style_; }
  const std::shared_ptr<const csl::Style>& shared() const { return style_; }
  utils::Hash128 identity() const { return identity_; }
  bool is_note() const { return style_->style_class == csl::StyleClass::Note; }

  // Memoised on the index for the life of the process; the archive holds independent
  // styles only, so this cannot fail for an index below the archive's size.
  static CslStyle from_archived(std::uint8_t index);
  // Memoised on the bytes' content hash.
  static std::expected<CslStyle, LoadError> from_data(const Bytes& data);

  friend bool operator==(const CslStyle& a, const CslStyle& b) {
    return a.style_ == b.style_ || a.identity_ == b.identity_;
  }

 private:
  std::shared_ptr<const csl::Style> style_;
  utils::Hash128 identity_;
};

// The source as written and the style loaded from it. Set rules keep it whole in the
// style chain (as a dynamic value), since a file's style cannot be loaded again there.
struct DerivedCslStyle {
  CslSource source;
  CslStyle derived;
  friend bool operator==(const DerivedCslStyle&, const DerivedCslStyle&) = default;

  void debug(std::string& out) const;
  std::string repr() const;
  void hash(DynHasher& h) const;
  static const TypeRecord& type_record();
};

template <>
struct Cast<DerivedCslStyle> {
  // The source's value form: "ieee" for the archived IEEE style.
  static Value into(const DerivedCslStyle& s) { return Cast<CslSource>::into(s.source); }
  static bool castable(const Value& v);
  // The whole pair as a set rule stored it, or an archived style's name.
  static HintedStrResult<DerivedCslStyle> from(const Value& v);
  static CastInfo info() { return Cast<CslSource>::info(); }
};
void hash_value(utils::StableHasher& h, const DerivedCslStyle& s);
// Found by argument lookup from the element tables' templates for optional fields.
void debug_value(std::string& out, const DerivedCslStyle& s);

// Warns with an older name's message at `span`, then loads the archived style or reads
// the file or bytes.
SourceResult<DerivedCslStyle> load_csl_style(Engine& engine, const CslSource& source, Span span);

// The style bibliographies use unless told otherwise, loaded on first use.
const DerivedCslStyle& default_csl_style();

// The message for a style that produces no bibliography.
std::string style_unsuitable(const CslSource& source);

// The warning an older style name carries: style `"mla-8"` has been deprecated in favor
// of `"modern-language-association"`.
std::string csl_deprecation_message(std::string_view written, std::string_view current);

}  // namespace morvane::library

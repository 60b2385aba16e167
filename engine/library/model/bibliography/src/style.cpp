/*
 * Resolves what a user writes for a citation style into a loaded CslStyle paired with its source.
 * Cast<CslSource> sorts a value into an archived style, held by index, or a data source;
 * load_csl_style then fetches and parses it, with a warning for older names. Parsed styles are
 * kept in two process-wide memos, one by archive index and one by content hash. Each CslStyle also
 * gets an identity hash, which stands for the parsed style when a DerivedCslStyle is hashed.
 */
#include "morvane/library/model/bibliography/style.hpp"

#include <array>
#include <deque>
#include <string_view>
#include <utility>

#include "memo_map.hpp"
#include "morvane/csl/archive.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/repr.hpp"

namespace morvane::library {

namespace {

using K = Value::Kind;

// Distinct constants that keep archived styles and styles read from data apart.
constexpr std::uint64_t kArchivedTag = 0x6373'6c61'7263'6876ULL;
constexpr std::uint64_t kDataTag = 0x6373'6c64'6174'6121ULL;
// Starts the hash of a source and style pair, so that it differs from the hash of a style alone.
constexpr std::uint64_t kDerivedTag = 0x6373'6c64'6572'6976ULL;

// Maps an older name to the current one. Cast<CslSource>::from searches it before the archive, so
// an entry here wins over an archived style of the same name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kOlderNames{{
    {"mla-8", "modern-language-association"},
    {"modern-language-association-8", "modern-language-association"},
    {"vancouver", "nlm-citation-sequence"},
    {"vancouver-superscript", "nlm-citation-sequence-superscript"},
    {"chicago-fullnotes", "chicago-notes"},
    {"council-of-science-editors", "cse-citation-sequence-brackets-8th-edition"},
    {"council-of-science-editors-author-date", "cse-name-year"},
    {"modern-humanities-research-association", "modern-humanities-research-association-notes"},
}};

// A name whose last component holds a dot past its first character names a file.
bool has_extension(std::string_view text) {
  const auto slash = text.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? text : text.substr(slash + 1);
  const auto dot = last.rfind('.');
  // The npos test is needed because npos is itself greater than 0. For styles/my.csl this is true;
  // for .csl or v1.0/apa it is false.
  return dot != std::string_view::npos && dot > 0;
}

// The view may point into the value, so it must not be used after v is gone.
std::optional<std::string_view> text_of(const Value& v) {
  if (const Str* s = v.get_if<Str>()) return s->text.view();
  if (const Symbol* s = v.get_if<Symbol>()) return symbol_get(*s);
  return std::nullopt;
}

using ParsedStyle = std::shared_ptr<const csl::Style>;
// Holds successes only: an archived style that does not load throws instead of being stored.
bibliography_detail::ProcessMemo<ParsedStyle>& archived_memo() {
  static auto* memo = new bibliography_detail::ProcessMemo<ParsedStyle>();
  return *memo;
}

using DataResult = std::expected<ParsedStyle, LoadError>;
// Holds errors as well, so the same broken data is not parsed again while its result is kept.
bibliography_detail::ProcessMemo<DataResult>& data_memo() {
  static auto* memo = new bibliography_detail::ProcessMemo<DataResult>();
  return *memo;
}

}  // namespace

std::string csl_deprecation_message(std::string_view written, std::string_view current) {
  return "style `" + repr_str(written) + "` has been deprecated in favor of `" + repr_str(current) +
         "`";
}

void CslSource::hash(DynHasher& h) const {
  // The alternative is hashed first so that a named style and a data source cannot feed the hasher
  // the same input by chance.
  h.write_u64(v.index());
  if (const auto* n = named()) {
    h.write_u8(n->index);
    // The flag keeps a missing message apart from a present one. An older name therefore hashes
    // differently from the current name, although both carry the same index.
    h.write_u8(n->deprecation ? 1 : 0);
    if (n->deprecation) h.write_str(n->deprecation->view());
  } else {
    std::get<DataSource>(v).hash(h);
  }
}

bool operator==(const CslSource& a, const CslSource& b) {
  if (a.v.index() != b.v.index()) return false;
  // Both sides hold the same alternative here, so b.named() is not null when a.named() is not.
  if (const auto* n = a.named()) return *n == *b.named();
  return std::get<DataSource>(a.v) == std::get<DataSource>(b.v);
}

Value Cast<CslSource>::into(const CslSource& s) {
  if (const auto* n = s.named()) {
    // The last name in the archive's list is given back, whichever alias was written; the
    // deprecation message is not part of the value.
    const auto& names = csl::archived(n->index).names;
    return Value(Str{SharedString(names.back())});
  }
  return Cast<DataSource>::into(std::get<DataSource>(s.v));
}

bool Cast<CslSource>::castable(const Value& v) {
  // A symbol passes whatever its text is, so from can still fail with an unknown style.
  return v.kind() == K::Symbol || Cast<DataSource>::castable(v);
}

HintedStrResult<CslSource> Cast<CslSource>::from(const Value& v) {
  // Text is tried as a file name, then as an older name, then as an archived name. For example,
  // my.csl becomes a path, while mla-8 is looked up as modern-language-association and carries a
  // deprecation message. Values that are not text go to the DataSource cast.
  if (const auto text = text_of(v)) {
    if (has_extension(*text)) return CslSource{DataSource{PathOrStr{Str{SharedString(*text)}}}};
    std::string_view name = *text;
    std::optional<SharedString> deprecation;
    for (const auto& [older, current] : kOlderNames) {
      if (older == name) {
        deprecation = SharedString(csl_deprecation_message(older, current));
        name = current;
        break;
      }
    }
    const auto index = csl::find_archived(name);
    // Names the text as written, not the name it was mapped to.
    if (!index) return std::unexpected(HintedString("unknown style: " + std::string(*text)));
    return CslSource{NamedCslStyle{*index, std::move(deprecation)}};
  }
  auto data = Cast<DataSource>::from(v);
  if (!data) return std::unexpected(std::move(data.error()));
  return CslSource{std::move(*data)};
}

CastInfo Cast<CslSource>::info() {
  static const CastInfo built = [] {
    // The descriptions outlive every use of the cast information.
    static std::deque<std::string> docs;
    CastInfo info = Cast<PathOrStr>::info() + CastInfo::of(K::Str) + CastInfo::of(K::Bytes);
    for (std::size_t i = 0; i < csl::archive_size(); ++i) {
      // Archive indices are one byte wide, so the archive may hold at most 256 styles; a larger
      // index would wrap to an earlier style.
      const auto& style = csl::archived(static_cast<std::uint8_t>(i));
      for (std::size_t n = 0; n < style.names.size(); ++n) {
        // The first name is described by the style's title, each later one as an alias of the
        // first.
        docs.push_back(n == 0 ? std::string(style.title)
                              : "A short alias of `" + std::string(style.names[0]) + "`");
        info = std::move(info) +
               CastInfo::of_value(Value(Str{SharedString(style.names[n])}), docs.back().c_str());
      }
    }
    return info;
  }();
  return built;
}

CslStyle CslStyle::from_archived(std::uint8_t index) {
  // The index itself serves as the key. It cannot clash with a content hash because data styles
  // have their own memo.
  auto style = archived_memo().get(utils::Hash128{index, 0}, [&] {
    auto parsed = csl::load_archived(index);
    if (!parsed) throw_internal("archived style " + std::to_string(index) + " does not load");
    return *parsed;
  });
  // The identity comes from the tag and the index rather than from the style's content.
  utils::StableHasher h;
  h.write_u64(kArchivedTag);
  h.write_u64(index);
  return CslStyle(std::move(style), h.finish128());
}

std::expected<CslStyle, LoadError> CslStyle::from_data(const Bytes& data) {
  // Equal bytes share one parsed style and one identity, wherever they were loaded from.
  const utils::Hash128 content = data.content_hash();
  auto parsed = data_memo().get(content, [&]() -> DataResult {
    // The parser gets text only after this check, and a bad encoding keeps the position that
    // utf8_check found.
    if (auto bad = utf8_check(data.view())) return std::unexpected(std::move(*bad));
    auto style = csl::parse_style(data.view());
    if (!style) {
      return std::unexpected(LoadError{
          std::nullopt, SharedString("failed to load CSL style (" + style.error().message + ")")});
    }
    return *style;
  });
  if (!parsed) return std::unexpected(parsed.error());
  utils::StableHasher h;
  // The tag goes in after the memo lookup: the memo key is the plain content hash, and only the
  // identity needs to be kept apart from archived styles.
  h.write_u64(kDataTag);
  h.write_u128(content);
  return CslStyle(std::move(*parsed), h.finish128());
}

void DerivedCslStyle::hash(DynHasher& h) const {
  h.write_u64(kDerivedTag);
  source.hash(h);
  // The parsed style enters through its identity, so its contents need not be walked.
  h.write_u128(derived.identity());
}

void DerivedCslStyle::debug(std::string& out) const {
  out += "Derived { source: ";
  out += library::debug(Cast<CslSource>::into(source));
  out += ", derived: CslStyle }";
}

std::string DerivedCslStyle::repr() const { return library::repr(Cast<CslSource>::into(source)); }

const TypeRecord& DerivedCslStyle::type_record() {
  static const TypeRecord record{"csl-style",
                                 "CSL style",
                                 "CSL Style",
                                 "A citation style with the source it was loaded from.",
                                 "engine/library/model/bibliography/src/style.cpp",
                                 "DerivedCslStyle",
                                 {},
                                 nullptr,
                                 nullptr,
                                 {},
                                 nullptr,
                                 {},
                                 {}};
  return record;
}

bool Cast<DerivedCslStyle>::castable(const Value& v) {
  return dyn_cast<DerivedCslStyle>(v) != nullptr || Cast<CslSource>::castable(v);
}

HintedStrResult<DerivedCslStyle> Cast<DerivedCslStyle>::from(const Value& v) {
  // A value that already holds a loaded style is copied as it is, which is how a style read from a
  // file passes this cast.
  if (const auto* held = dyn_cast<DerivedCslStyle>(v)) return *held;
  auto source = Cast<CslSource>::from(v);
  if (!source) return std::unexpected(std::move(source.error()));
  const auto* n = source->named();
  // Reading a file needs the engine's world, which a cast does not have, so only archived styles
  // can be resolved here. castable still accepts such a source; the refusal comes at this point.
  if (n == nullptr)
    return std::unexpected(HintedString("a style file must be loaded where it is named"));
  return DerivedCslStyle{*source, CslStyle::from_archived(n->index)};
}

void hash_value(utils::StableHasher& h, const DerivedCslStyle& s) {
  // The wrapper offers the static hasher through the DynHasher interface that
  // DerivedCslStyle::hash takes.
  ErasedHasher<utils::StableHasher> erased(h);
  s.hash(erased);
}

void debug_value(std::string& out, const DerivedCslStyle& s) { s.debug(out); }

SourceResult<DerivedCslStyle> load_csl_style(Engine& engine, const CslSource& source, Span span) {
  if (const auto* n = source.named()) {
    // The older name was already replaced in the cast; the message waits in the source until an
    // engine is there to take the warning.
    if (n->deprecation) engine.sink_warn(SourceDiagnostic::warning(span, *n->deprecation));
    return DerivedCslStyle{source, CslStyle::from_archived(n->index)};
  }
  auto loaded = load(engine.world, std::get<DataSource>(source.v), span);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  auto style = CslStyle::from_data(loaded->data);
  // The error is tied to the loaded data, so a position inside the style file can be shown.
  if (!style) return std::unexpected(report_load_error(*loaded, style.error()));
  return DerivedCslStyle{source, std::move(*style)};
}

const DerivedCslStyle& default_csl_style() {
  // Built on first use. If the initializer throws, the static stays uninitialized and the next
  // call tries again.
  static const DerivedCslStyle style = [] {
    const auto index = csl::find_archived("institute-of-electrical-and-electronics-engineers");
    if (!index) throw_internal("the default style is not archived");
    return DerivedCslStyle{CslSource{NamedCslStyle{*index, std::nullopt}},
                           CslStyle::from_archived(*index)};
  }();
  return style;
}

// Used by generate_impl when a run succeeds but returns no bibliography. A data source has no
// title to name, hence the shorter message.
std::string style_unsuitable(const CslSource& source) {
  if (const auto* n = source.named()) {
    return "CSL style \"" + std::string(csl::archived(n->index).title) +
           "\" is not suitable for bibliographies";
  }
  return "CSL style is not suitable for bibliographies";
}

}  // namespace morvane::library

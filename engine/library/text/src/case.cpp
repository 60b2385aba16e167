#include <unicode/locid.h>
#include <unicode/ustring.h>

#include <memory>
#include <vector>
#include <unicode/unistr.h>

#include "method_support.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/case.hpp"

namespace morvane::library::text {

namespace {

// One piece through ICU: into UTF-16, mapped, and back. ICU's UTF-16 mapping is its
// fastest; the two conversions cost less than its UTF-8 mapping does.
void map_piece(Case c, std::string_view piece, std::string& out) {
  // Pure ASCII maps byte by byte; no ASCII letter changes length or looks at context.
  bool ascii = true;
  for (char ch : piece) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii) {
    const std::size_t at = out.size();
    out.append(piece);
    for (std::size_t i = at; i < out.size(); ++i) {
      char& ch = out[i];
      if (c == Case::Upper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
      if (c == Case::Lower && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    }
    return;
  }
  // Working buffers are kept per thread and left uninitialised: ICU writes every unit
  // that is read back, and a text a megabyte long is not paged in afresh each time.
  struct Buffer {
    std::unique_ptr<UChar[]> p;
    std::size_t cap = 0;
    UChar* get(std::size_t n) {
      if (n > cap) {
        p.reset(new UChar[n]);
        cap = n;
      }
      return p.get();
    }
    // What a huge text needed is not kept.
    void trim() {
      if (cap > (std::size_t{1} << 22)) {
        p.reset();
        cap = 0;
      }
    }
  };
  thread_local Buffer wide_buf, mapped_buf;
  UErrorCode err = U_ZERO_ERROR;
  const std::size_t wide_cap = piece.size() + 1;
  UChar* wide = wide_buf.get(wide_cap);
  std::int32_t wide_len = 0;
  // Bytes that are no UTF-8 read as replacement characters.
  u_strFromUTF8WithSub(wide, static_cast<std::int32_t>(wide_cap), &wide_len, piece.data(),
                       static_cast<std::int32_t>(piece.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) throw_internal("case mapping failed");
  std::size_t mapped_cap =
      static_cast<std::size_t>(wide_len) + static_cast<std::size_t>(wide_len) / 2 + 16;
  UChar* mapped = mapped_buf.get(mapped_cap);
  std::int32_t n = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    err = U_ZERO_ERROR;
    const auto run = c == Case::Upper ? u_strToUpper : u_strToLower;
    n = run(mapped, static_cast<std::int32_t>(mapped_cap), wide, wide_len, "", &err);
    if (err != U_BUFFER_OVERFLOW_ERROR) break;
    mapped_cap = static_cast<std::size_t>(n);
    mapped = mapped_buf.get(mapped_cap);
  }
  if (U_FAILURE(err)) throw_internal("case mapping failed");
  const std::size_t at = out.size();
  out.resize_and_overwrite(at + static_cast<std::size_t>(n) * 3, [&](char* p, std::size_t size) {
    std::int32_t written = 0;
    UErrorCode e = U_ZERO_ERROR;
    u_strToUTF8(p + at, static_cast<std::int32_t>(size - at), &written, mapped, n, &e);
    if (U_FAILURE(e)) written = 0;
    err = e;
    return at + static_cast<std::size_t>(written);
  });
  wide_buf.trim();
  mapped_buf.trim();
  if (U_FAILURE(err)) throw_internal("case mapping failed");
}

// ICU takes 32-bit lengths: longer texts go in pieces cut after a space, where no
// mapping looks across (final sigma looks only within the word).
constexpr std::size_t kPiece = std::size_t{1} << 28;

}  // namespace

std::string apply(Case c, std::string_view text) {
  // The root locale: the conversion must not depend on where the engine runs.
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    std::size_t n = text.size();
    if (n > kPiece) {
      n = kPiece;
      const std::size_t space = text.rfind(' ', n);
      if (space != std::string_view::npos && space > 0) {
        n = space + 1;
      } else {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
      }
    }
    map_piece(c, text.substr(0, n), out);
    text.remove_prefix(n);
  }
  return out;
}

namespace {

using K = Value::Kind;

CastInfo caseable_info() { return CastInfo::of(K::Str) + CastInfo::of(K::Content); }

SourceResult<Value> convert(Args& args, Case c) {
  auto arg = args_detail::take_positional(args);
  if (!arg) return std::unexpected(Diagnostics({args.missing_argument("text")}));
  const Value& v = arg->value;
  const bool is_text = Cast<Str>::castable(v);
  if (!is_text && v.kind() != K::Content && v.kind() != K::None) {
    return std::unexpected(args_detail::cast_failure(*arg, caseable_info().error(v)));
  }
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  if (!is_text) {
    // Content keeps its case until its text is laid out: inline layout converts each run
    // under the innermost case set on it.
    if (v.kind() == K::None) return Value(Content());
    auto body = Cast<Content>::from(v);
    if (!body) return std::unexpected(args_detail::cast_failure(*arg, std::move(body.error())));
    return Value(TextElem::set_case_conversion(std::move(*body), c));
  }
  auto s = Cast<Str>::from(v);
  if (!s) return std::unexpected(args_detail::cast_failure(*arg, std::move(s.error())));
  return Value(Str{SharedString(apply(c, s->text.view()))});
}

SourceResult<Value> upper_call(Engine&, Args& args) { return convert(args, Case::Upper); }
SourceResult<Value> lower_call(Engine&, Args& args) { return convert(args, Case::Lower); }
SourceResult<Value> lorem_call(Engine&, Args& args) {
  auto arg = args_detail::take_positional(args);
  if (!arg) return std::unexpected(Diagnostics({args.missing_argument("words")}));
  auto n = Cast<std::size_t>::from(arg->value);
  if (!n) return std::unexpected(args_detail::cast_failure(*arg, std::move(n.error())));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  if (*n > kMaxLoremWords) {
    return std::unexpected(Diagnostics({SourceDiagnostic::error(
        arg->span, SharedString("cannot make blind text of more than " +
                                std::to_string(kMaxLoremWords) + " words"))}));
  }
  return Value(Str{SharedString(lorem(*n))});
}

const ParamInfo upper_params[] = {
    ParamInfo{"text", "The text to convert to uppercase.", &caseable_info, nullptr, true, false,
              false, true},
};
const ParamInfo lower_params[] = {
    ParamInfo{"text", "The text to convert to lowercase.", &caseable_info, nullptr, true, false,
              false, true},
};
CastInfo words_info() { return CastInfo::of(K::Int); }
const ParamInfo lorem_params[] = {
    ParamInfo{"words", "The length of the blind text in words.", &words_info, nullptr, true, false,
              false, true},
};
CastInfo str_info() { return CastInfo::of(K::Str); }
const char* const lorem_keywords[] = {"Blind Text"};

const NativeFuncData upper_rec{"upper",
                               "Uppercase",
                               "Converts a string or content to uppercase.",
                               {},
                               std::span<const ParamInfo>(upper_params),
                               &caseable_info,
                               upper_call};
const NativeFuncData lower_rec{"lower",
                               "Lowercase",
                               "Converts a string or content to lowercase.",
                               {},
                               std::span<const ParamInfo>(lower_params),
                               &caseable_info,
                               lower_call};
const NativeFuncData lorem_rec{"lorem",
                               "Lorem",
                               "Creates blind text.",
                               std::span<const char* const>(lorem_keywords),
                               std::span<const ParamInfo>(lorem_params),
                               &str_info,
                               lorem_call};

}  // namespace

const NativeFuncData& upper_function() { return upper_rec; }
const NativeFuncData& lower_function() { return lower_rec; }
const NativeFuncData& lorem_function() { return lorem_rec; }

}  // namespace morvane::library::text

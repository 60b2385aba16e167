#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "method_support.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/case.hpp"

namespace morvane::library::text {

std::string apply(Case c, std::string_view text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // The root locale: the conversion must not depend on where the engine runs.
  if (c == Case::Upper) {
    s.toUpper(icu::Locale::getRoot());
  } else {
    s.toLower(icu::Locale::getRoot());
  }
  std::string out;
  out.reserve(text.size());
  s.toUTF8String(out);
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

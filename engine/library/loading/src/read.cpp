/*
 * Provides a native function that loads a file through the engine's world and returns it as a
 * string or as raw bytes. The arguments are bound first and finish runs before anything is loaded,
 * so a bad call fails without touching the file. Text passes a UTF-8 check whose failure is
 * reported against the loaded data, while raw bytes skip that check. The static records at the end
 * describe the parameters and tie them to the call.
 */
#include "morvane/library/loading/read.hpp"

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/path.hpp"
#include "morvane/library/loading/data_source.hpp"
#include "morvane/library/loading/load_error.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::library {

namespace {

// The one text encoding files are read with.
enum class Encoding : std::uint8_t { Utf8 };

}  // namespace

template <>
struct Cast<Encoding> {
  static Value into(Encoding) { return Value(Str{SharedString("utf8")}); }
  // Only the exact string "utf8" is accepted, in lower case and without a hyphen. from relies on
  // this test alone and builds its error from info.
  static bool castable(const Value& v) {
    const auto s = Cast<Str>::from(v);
    return s && s->text.view() == "utf8";
  }
  static HintedStrResult<Encoding> from(const Value& v) {
    if (!castable(v)) return std::unexpected(info().error(v));
    return Encoding::Utf8;
  }
  static CastInfo info() {
    return CastInfo::of_value(Value(Str{SharedString("utf8")}), "The Unicode UTF-8 encoding.");
  }
};

namespace {

using K = Value::Kind;

// The bytes as a string, or the load error placed where the first bad sequence lies.
SourceResult<Value> as_string(const Loaded& loaded) {
  if (auto bad = utf8_check(loaded.data.view()))
    return std::unexpected(report_load_error(loaded, *bad));
  return Value(Str{SharedString(loaded.data.view())});
}

SourceResult<Value> read_call(Engine& engine, Args& args) {
  auto path = expect_spanned<PathOrStr>(args, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  // None reads the bytes as they are.
  auto encoding = named<std::optional<Encoding>>(args, "encoding");
  if (!encoding) return std::unexpected(std::move(encoding.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  auto loaded = load(engine.world, DataSource(path->v), path->span);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  // encoding is an optional inside an optional: the outer one is empty when the argument was left
  // out, the inner one when none was passed. Left out and "utf8" both give text; only an explicit
  // none gives bytes.
  const bool utf8 = !*encoding || **encoding;
  if (!utf8) return Value(loaded->data);
  return as_string(*loaded);
}

CastInfo path_info() { return Cast<PathOrStr>::info(); }
CastInfo encoding_info() { return Cast<std::optional<Encoding>>::info(); }
// read_call does not consult this default. It reaches the same result by treating a missing
// argument as text, so the two have to change together.
std::optional<Value> encoding_default() { return Cast<Encoding>::into(Encoding::Utf8); }
CastInfo read_returns() { return CastInfo::of(K::Str) + CastInfo::of(K::Bytes); }

const ParamInfo read_params[] = {
    ParamInfo{"path", "Path to a file.", &path_info, nullptr, true, false, false, true},
    ParamInfo{"encoding",
              "The encoding to read the file with.\n\nIf set to `{none}`, this function returns "
              "raw bytes.",
              &encoding_info, &encoding_default, false, true, false, false},
};

const NativeFuncData read_rec{"read",
                              "Read",
                              "Reads plain text or data from a file.",
                              {},
                              std::span<const ParamInfo>(read_params),
                              &read_returns,
                              read_call};

}  // namespace

const NativeFuncData& read_function() { return read_rec; }

}  // namespace morvane::library

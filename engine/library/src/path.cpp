/*
 * Turns strings and path values into rooted paths, meaning a virtual path paired with the project
 * or package it belongs to. Script calls enter through `construct_call`, which reads the argument,
 * finds the base file from the argument's span and wraps the resolved path in a `PathValue`.
 * Strings on that route go through `join_onto`, which words the errors for paths that cannot be
 * joined. `BundlePath` takes a separate route with the bundle root as its base, and shares only
 * the backslash message. The static records at the end describe the type and its constructor to
 * the rest of the library.
 */
#include "morvane/library/foundations/path.hpp"

#include <algorithm>

#include "morvane/library/foundations/repr.hpp"

namespace morvane::library {

namespace {

using syntax::PathError;
using syntax::RootedPath;
using syntax::VirtualPath;

// The hint shows the whole text with each backslash swapped, so `img\a.png` suggests `img/a.png`.
// The suggestion is not itself joined or checked against the root.
HintedString backslash_error(std::string_view text) {
  std::string forward(text);
  std::ranges::replace(forward, '\\', '/');
  return HintedString("path must not contain a backslash")
      .with_hint(SharedString("use forward slashes instead: `" + repr_str(forward) + "`"));
}

// The root a file lies in, as the messages name it.
const char* root_word(const RootedPath& at) { return at.package() ? "package" : "project"; }

// Resolves `text` from the directory of the file `at`: with `at` as `/src/main`, `b.txt` becomes
// `/src/b.txt`. Both resolve methods of `PathOrStr` end here when they hold a string.
HintedStrResult<RootedPath> join_onto(const RootedPath& at, std::string_view text) {
  // A file at the top (and the root itself) resolves from the root.
  const VirtualPath base = at.vpath().parent().value_or(VirtualPath());
  auto joined = base.join(text);
  // The package is carried over from `at`, so a string can only name a file under the same root as
  // the file it is resolved from.
  if (joined) return RootedPath(at.package(), std::move(*joined));
  switch (joined.error()) {
    case PathError::Backslash: {
      HintedString e = backslash_error(text);
      // Added here rather than in `backslash_error`, because `BundlePath::from_value` uses that
      // message without these two hints.
      e.push_hint(
          SharedString("in earlier Morvane versions, backslashes indicated path "
                       "separators on Windows"));
      e.push_hint(SharedString("this behavior is no longer supported as it is not portable"));
      return std::unexpected(std::move(e));
    }
    case PathError::Escapes: {
      const std::string root = root_word(at);
      HintedString e("path `" + repr_str(text) + "` would escape the " + root + " root");
      e.push_hint(SharedString("cannot access files outside of the " + root + " sandbox"));
      // Only the project root can be moved by the argument, so files in a package do not get this
      // hint.
      if (!at.package())
        e.push_hint(SharedString("you can adjust the project root with the `--root` argument"));
      return std::unexpected(std::move(e));
    }
    case PathError::Nul:
    case PathError::Extension:
      break;
  }
  // A NUL would cut the name short on the system.
  return std::unexpected(HintedString("path must not contain a NUL byte"));
}

const TypeRecord& str_record() { return builtin_type(Value::Kind::Str); }

}  // namespace

// The package is not part of the text: `/a.txt` in the project and `/a.txt` in a package both
// print as `path("/a.txt")`.
std::string PathValue::repr() const {
  return "path(" + repr_str(path_.vpath().get_with_slash()) + ")";
}

// The leading 1 or 0 tells package files from project files before anything else is written.
// Project file `/a.txt` feeds 0 and then the path; a package file feeds 1, namespace, name, the
// three version numbers and then the path, so two versions of one package give different input.
void hash_rooted_path(const RootedPath& path, DynHasher& h) {
  if (const auto& p = path.package()) {
    h.write_u64(1);
    h.write_str(p->namespace_);
    h.write_str(p->name);
    h.write_u32(p->version.major);
    h.write_u32(p->version.minor);
    h.write_u32(p->version.patch);
  } else {
    h.write_u64(0);
  }
  h.write_str(path.vpath().get_with_slash());
}

void PathValue::hash(DynHasher& h) const { hash_rooted_path(path_, h); }

// The file check comes first, so even an already rooted path fails when there is no current file.
// `resolve` differs: it returns a rooted path without looking at `current`.
HintedStrResult<RootedPath> PathOrStr::resolve_if_some(
    std::optional<syntax::FileId> current) const {
  const RootedPath* at = current ? current->find() : nullptr;
  // Code without a file reads nothing, whatever it is given.
  if (at == nullptr) return std::unexpected(HintedString("cannot access file system from here"));
  if (const auto* r = std::get_if<RootedPath>(&v)) return *r;
  return join_onto(*at, std::get<Str>(v).text.view());
}

HintedStrResult<RootedPath> PathOrStr::resolve(syntax::FileId current) const {
  if (const auto* r = std::get_if<RootedPath>(&v)) return *r;
  // An id never handed out reads as the project root rather than failing.
  return join_onto(current.get(), std::get<Str>(v).text.view());
}

void PathOrStr::hash(DynHasher& h) const {
  // The index of the held alternative goes in first, so a string and a rooted path with the same
  // text feed different input. This matches `operator==`, which also compares the index first;
  // keep the two in step, since equal values must hash alike.
  h.write_u64(v.index());
  if (const auto* r = std::get_if<RootedPath>(&v)) {
    hash_rooted_path(*r, h);
  } else {
    h.write_str(std::get<Str>(v).text.view());
  }
}

bool operator==(const PathOrStr& a, const PathOrStr& b) {
  // With the indices known to be equal, the `std::get` calls on `b` below cannot throw. Strings
  // compare by their text, unresolved, so a string never equals a rooted path even if it would
  // resolve to it.
  if (a.v.index() != b.v.index()) return false;
  if (const auto* r = std::get_if<RootedPath>(&a.v)) return *r == std::get<RootedPath>(b.v);
  return std::get<Str>(a.v).text.view() == std::get<Str>(b.v).text.view();
}

// Nothing is resolved here: a string goes back as a string, since no base file is known at this
// point.
Value Cast<PathOrStr>::into(const PathOrStr& p) {
  if (const auto* r = std::get_if<RootedPath>(&p.v)) return into_dyn(PathValue(*r));
  return Value(std::get<Str>(p.v));
}

bool Cast<PathOrStr>::castable(const Value& v) {
  return dyn_cast<PathValue>(v) != nullptr || Cast<Str>::castable(v);
}

// Accepts the same values as `castable`, with the path value tried first. The error for other
// values is built from `info`, so a newly accepted type has to be added in all three.
HintedStrResult<PathOrStr> Cast<PathOrStr>::from(const Value& v) {
  if (const PathValue* p = dyn_cast<PathValue>(v)) return PathOrStr{p->path()};
  if (Cast<Str>::castable(v)) {
    auto s = Cast<Str>::from(v);
    if (!s) return std::unexpected(std::move(s.error()));
    return PathOrStr{std::move(*s)};
  }
  return std::unexpected(info().error(v));
}

CastInfo Cast<PathOrStr>::info() {
  return CastInfo::of_type(Type{&PathValue::type_record()}) +
         CastInfo::of_type(Type{&str_record()});
}

// The base file is the one the argument's span points into. A span without a file id therefore
// ends in the file system error, placed at that same span.
SourceResult<RootedPath> construct_path(const syntax::Spanned<PathOrStr>& path) {
  auto r = path.v.resolve_if_some(path.span.id());
  if (!r) return std::unexpected(at_span(r.error(), path.span));
  return std::move(*r);
}

StrResult<BundlePath> BundlePath::make(VirtualPath path) {
  // A path without segments is the root itself, which names no file to write. Both `from_value`
  // and direct callers pass through this check.
  if (path.segments().empty())
    return std::unexpected(SharedString("path must have at least one component"));
  return BundlePath(std::move(path));
}

HintedStrResult<BundlePath> BundlePath::from_value(const Value& v) {
  if (!Cast<Str>::castable(v)) return std::unexpected(cast_mismatch("string", v));
  auto s = Cast<Str>::from(v);
  if (!s) return std::unexpected(std::move(s.error()));
  const std::string_view text = s->text.view();
  // A leading slash changes nothing: the bundle root is the only base.
  auto joined = VirtualPath().join(text);
  if (!joined) {
    switch (joined.error()) {
      case PathError::Backslash:
        return std::unexpected(backslash_error(text));
      case PathError::Escapes:
        return std::unexpected(
            HintedString("path `" + repr_str(text) + "` would escape the bundle root"));
      case PathError::Nul:
      case PathError::Extension:
        return std::unexpected(HintedString("path must not contain a NUL byte"));
    }
  }
  auto made = make(std::move(*joined));
  if (!made) return std::unexpected(HintedString(std::move(made.error())));
  return std::move(*made);
}

namespace {

SourceResult<Value> construct_call(Engine&, Args& args) {
  auto path = expect_spanned<PathOrStr>(args, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  // Runs before the path is resolved, so an error about the remaining arguments is reported ahead
  // of one about the path itself.
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  auto rooted = construct_path(*path);
  if (!rooted) return std::unexpected(std::move(rooted.error()));
  return into_dyn(PathValue(std::move(*rooted)));
}

// The tables below store these as function pointers, so the cast infos are built when asked for
// and not while the tables are initialised.
CastInfo path_or_str_info() { return Cast<PathOrStr>::info(); }
CastInfo path_info() { return CastInfo::of_type(Type{&PathValue::type_record()}); }

const ParamInfo construct_params[] = {
    ParamInfo{"path",
              "The path to a file. A string is resolved as an absolute path from the root of "
              "the project or package in which the function is called when it begins with `/`, "
              "else relative to the file where it is called. A `path` value is returned "
              "unchanged.",
              &path_or_str_info, nullptr, true, false, false, true}};

// Holds a span over `construct_params` rather than a copy, so that array must keep static storage.
const NativeFuncData construct_rec{
    "path",
    "Construct",
    "Creates a path from a string: `path(\"data/x.json\")` or `path(\"./x.json\")` relative to "
    "the current file, `path(\"/assets/logo.png\")` from the root of the project or package.",
    {},
    std::span<const ParamInfo>(construct_params),
    &path_info,
    construct_call};

const NativeFuncData* path_constructor_entry() { return &construct_rec; }

}  // namespace

const NativeFuncData& path_constructor() { return construct_rec; }

const TypeRecord& PathValue::type_record() {
  // Built once, on the first call. Callers form a `Type` from its address, so it has to stay a
  // single object that lives as long as the program.
  static const TypeRecord record{"path",
                                 "path",
                                 "Path",
                                 "A file of the project or of a package, resolved against the "
                                 "file where it was made.",
                                 "engine/library/src/path.cpp",
                                 "RootedPath",
                                 {},
                                 path_constructor_entry,
                                 nullptr,
                                 {},
                                 nullptr,
                                 {},
                                 {}};
  return record;
}

}  // namespace morvane::library

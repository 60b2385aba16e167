#pragma once
// Paths that documents name files by: the `path` value (a path already resolved against
// the file that made it, so it can be handed to a package and still name the project's
// file), path strings resolved against the file of the call, and the places of output
// files inside a bundle. Resolution never touches the world; whether the file exists is
// found out when it is read.

#include <optional>
#include <string>
#include <variant>

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/syntax/rooted_path.hpp"

namespace morvane::library {

// A value of the `path` type.
class PathValue {
 public:
  explicit PathValue(syntax::RootedPath path) : path_(std::move(path)) {}
  const syntax::RootedPath& path() const { return path_; }

  void debug(std::string& out) const { out += repr(); }
  // `path("/a/b")`; the root is not shown.
  std::string repr() const;
  friend bool operator==(const PathValue&, const PathValue&) = default;
  void hash(DynHasher& h) const;
  static const TypeRecord& type_record();

 private:
  syntax::RootedPath path_;
};

// The root of a rooted path and its virtual path, as memo keys and style hashes see it.
void hash_rooted_path(const syntax::RootedPath& path, DynHasher& h);

// A path value, or a path string not yet resolved.
struct PathOrStr {
  std::variant<syntax::RootedPath, Str> v;

  PathOrStr() : v(Str{}) {}                             // the empty string
  PathOrStr(syntax::RootedPath p) : v(std::move(p)) {}  // NOLINT
  PathOrStr(Str s) : v(std::move(s)) {}                 // NOLINT

  // Without a current file (a detached span) there is nothing to resolve against.
  HintedStrResult<syntax::RootedPath> resolve_if_some(std::optional<syntax::FileId> current) const;
  // `current` must be a file this process interned.
  HintedStrResult<syntax::RootedPath> resolve(syntax::FileId current) const;
  void hash(DynHasher& h) const;
  friend bool operator==(const PathOrStr& a, const PathOrStr& b);
};

template <>
struct Cast<PathOrStr> {
  static Value into(const PathOrStr& p);
  static bool castable(const Value& v);
  static HintedStrResult<PathOrStr> from(const Value& v);
  static CastInfo info();
};

// The body of the `path` constructor: the path resolved against the file of the span,
// or one error at the span.
SourceResult<syntax::RootedPath> construct_path(const syntax::Spanned<PathOrStr>& path);

// The first positional argument with its span, cast; the missing-argument error for
// `what` when there is none.
template <class T>
SourceResult<syntax::Spanned<T>> expect_spanned(Args& args, std::string_view what) {
  auto arg = args_detail::take_positional(args);
  if (!arg) return std::unexpected(Diagnostics({args.missing_argument(what)}));
  auto v = Cast<T>::from(arg->value);
  if (!v) return std::unexpected(args_detail::cast_failure(*arg, std::move(v.error())));
  return syntax::Spanned<T>{std::move(*v), arg->value_span};
}

// Where an output file lies inside a bundle: never the bundle's root itself.
class BundlePath {
 public:
  static StrResult<BundlePath> make(syntax::VirtualPath path);
  static HintedStrResult<BundlePath> from_value(const Value& v);
  const syntax::VirtualPath& vpath() const { return path_; }
  friend bool operator==(const BundlePath&, const BundlePath&) = default;

 private:
  explicit BundlePath(syntax::VirtualPath path) : path_(std::move(path)) {}
  syntax::VirtualPath path_;
};

template <>
struct Cast<BundlePath> {
  static bool castable(const Value& v) { return Cast<Str>::castable(v); }
  static HintedStrResult<BundlePath> from(const Value& v) { return BundlePath::from_value(v); }
  static CastInfo info() { return CastInfo::of(Value::Kind::Str); }
};

const NativeFuncData& path_constructor();

}  // namespace morvane::library

// The version type's constructor and its method `at`.

#include "morvane/library/foundations/version.hpp"
#include "number_support.hpp"
#include "number_types.hpp"

namespace morvane::library {
namespace {

using namespace methods;
using K = Value::Kind;

// Reuses the cast's own description, so the documented parameter type and the cast's type error
// come from the same source.
CastInfo components_info() { return Cast<VersionComponents>::info(); }

SourceResult<Value> construct_call(Engine&, Args& args) {
  // Every failing component is reported, each at its own argument.
  std::vector<std::uint32_t> list;
  // While this is non-empty, list may lack components; it is turned into a version only after the
  // check below finds no errors.
  Diagnostics errors;
  for (auto& arg : args_detail::take_all_positional(args)) {
    auto c = Cast<VersionComponents>::from(arg.value);
    if (!c) {
      for (auto& d : args_detail::cast_failure(arg, std::move(c.error())))
        errors.push_back(std::move(d));
      // A failed array adds none of its items, since the cast returns no partial list.
      continue;
    }
    // One argument may add several components: the arguments 1 and (2, 3) give 1, 2, 3.
    list.insert(list.end(), c->list.begin(), c->list.end());
  }
  if (!errors.empty()) return std::unexpected(std::move(errors));
  // The positional arguments are gone by now, so a leftover here is a named one. Cast errors
  // return earlier and hide it.
  MORVANE_CHECK(finish(args));
  return Value(version_from(std::move(list)));
}
const ParamInfo construct_params[] = {
    ParamInfo{"components", "The components: integers, or arrays of integers, 0 to 4294967295.",
              &components_info, nullptr, true, false, true, true}};
// The span refers to construct_params without copying it, so that array must live as long as this
// record. Both have static storage, which also keeps the pointer from version_constructor valid.
const NativeFuncData construct_rec{"version",
                                   "Construct",
                                   "Makes a version from its components.",
                                   {},
                                   std::span<const ParamInfo>(construct_params),
                                   &kind_info<K::Version>,
                                   construct_call};

SourceResult<Value> at_call(Engine&, Args& args) {
  // Each expect takes the first positional argument still in the list, so the receiver has to be
  // taken before the index.
  MORVANE_TRY(v, expect<Version>(args, "self"));
  MORVANE_TRY(index, expect<std::int64_t>(args, "index"));
  MORVANE_CHECK(finish(args));
  return done(version_at(v, index), args);
}
const ParamInfo at_params[] = {
    MORVANE_SELF(Version),
    ParamInfo{"index", "The position; negative counts from the end of the given components.",
              &kind_info<K::Int>, nullptr, true, false, false, true}};
const NativeFuncData at_rec{"at",
                            "At",
                            "The component at a position; 0 past the given components.",
                            {},
                            std::span<const ParamInfo>(at_params),
                            &kind_info<K::Int>,
                            at_call};

// A method has to be listed here to reach version_scope; defining its record alone does not expose
// it.
const NativeFuncData* const kMethods[] = {&at_rec};

}  // namespace

const NativeFuncData* version_constructor() { return &construct_rec; }
Scope version_scope() { return methods::scope_of(kMethods); }

}  // namespace morvane::library

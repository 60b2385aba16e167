/*
 * Builds the `sys` module: a deduplicating scope holding the engine version, as the three
 * components major, minor and patch, and the dictionary of inputs moved in by the caller.
 */
#include "morvane/library/foundations/sys.hpp"

#include <vector>

#include "morvane/library/foundations/module.hpp"
#include "morvane/utils/version.hpp"

namespace morvane::library {

Version engine_version() {
  const utils::MorvaneVersion v = utils::version();
  return Version{
      utils::CowVec<std::uint32_t>(std::vector<std::uint32_t>{v.major, v.minor, v.patch})};
}

Module sys_module(Dict inputs) {
  Scope s = Scope::deduplicating();
  s.define("version", Value(engine_version()));
  s.define("inputs", Value(std::move(inputs)));
  return module_new("sys", std::move(s));
}

}  // namespace morvane::library

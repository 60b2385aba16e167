#pragma once
// What the evaluation benchmarks share: file ids from paths, one library for the process,
// a world that serves the sources a benchmark parsed beforehand, and medians.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "morvane/compile/compile.hpp"
#include "morvane/syntax/path.hpp"
#include "morvane/syntax/rooted_path.hpp"
#include "morvane/syntax/source.hpp"

namespace bench {

inline morvane::syntax::FileId file_id(const std::string& path) {
  using namespace morvane::syntax;
  return *RootedPath(std::nullopt, *VirtualPath().join(path)).intern();
}

inline const morvane::library::Library& bench_library() {
  static const morvane::library::Library lib = morvane::compile::library_builder().build();
  return lib;
}

// Sources parsed once, as a host's world keeps them between compilations.
class BenchWorld final : public morvane::library::World {
 public:
  morvane::syntax::FileId main_id = file_id("/main.mrv");
  std::map<std::uint16_t, morvane::syntax::Source> sources;

  const morvane::library::Library& library() const override { return bench_library(); }
  morvane::syntax::FileId main() const override { return main_id; }
  morvane::library::FileResult<morvane::syntax::Source> source(
      morvane::syntax::FileId id) const override {
    auto it = sources.find(id.into_raw());
    if (it == sources.end())
      return std::unexpected(morvane::library::FileError{morvane::library::FileError::NotFound{}});
    return it->second;
  }
};

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace bench

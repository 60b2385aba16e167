#pragma once
// What a compilation can produce: a document type made from realized content. The paged
// document implements it by laying out the whole document.

#include <concepts>

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/foundations/target.hpp"

namespace morvane::library {

// `Output<D>::create(engine, content, styles)` gives the document or its errors;
// `Output<D>::target` is what the compilation puts into the base styles.
template <class D>
struct Output;

template <class D>
concept OutputDocument = requires(Engine& engine, const Content& content,
                                  const StyleChain& styles) {
  { Output<D>::create(engine, content, styles) } -> std::same_as<SourceResult<D>>;
  { Output<D>::target } -> std::convertible_to<Target>;
};

}  // namespace morvane::library

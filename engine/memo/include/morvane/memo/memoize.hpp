#pragma once
// Calling a function through its cache: reuse an entry whose recorded questions get the
// same answers from the caller's tracked inputs (and make its recorded pushes again),
// or run the body with recording handles and keep what it returned.

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "morvane/memo/cache.hpp"

namespace morvane::memo {

// The cache key of a call: the stable hash of its untracked arguments, in order.
template <class... Args>
utils::Hash128 key(const Args&... args) {
  using utils::hash_value;
  utils::StableHasher h;
  (hash_value(h, args), ...);
  return h.finish128();
}

namespace detail {

template <class R, class... Inputs, class Body, std::size_t... I>
R memoize_impl(Cache<R, Inputs...>& cache, utils::Hash128 key, Body& body,
               std::index_sequence<I...>, const Inputs&... inputs) {
  {
    const auto candidates = cache.lookup(key);
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      const auto& e = *candidates[c];
      if ((Input<Inputs>::valid(std::get<I>(e.recordings), inputs) && ...)) {
        e.touch();
        (Input<Inputs>::reuse(std::get<I>(e.recordings), inputs), ...);
        return e.result;
      }
    }
  }

  // No lock is held here: the body may call this same function with another key.
  std::tuple<typename Input<Inputs>::Recorder...> recorders;
  std::optional<R> result;
  try {
    result.emplace(std::invoke(body, Input<Inputs>::inner(inputs, std::get<I>(recorders))...));
  } catch (...) {
    // Nothing is cached, but what the body read and pushed before it failed still
    // belongs to the caller's recording: the caller may catch and carry on.
    (Input<Inputs>::pass_on(std::get<I>(recorders).take(), inputs), ...);
    throw;
  }
  auto entry = std::make_shared<typename Cache<R, Inputs...>::Entry>(
      *result, std::get<I>(recorders).take_finished()...);
  (Input<Inputs>::pass_on(std::get<I>(entry->recordings), inputs), ...);
  cache.insert(key, std::move(entry));
  return std::move(*result);
}

}  // namespace detail

// Runs `body(inputs...)` through `cache`. `body` receives handles that record into the
// new entry; it must reach its tracked inputs only through them, and everything else it
// depends on must be hashed into `key`. A failure the body returns (an unexpected
// value) is cached like any result; an exception leaves no entry.
template <class R, class... Inputs, class Body>
R memoize(Cache<R, Inputs...>& cache, utils::Hash128 key, Body&& body,
          const std::type_identity_t<Inputs>&... inputs) {
  return detail::memoize_impl(cache, key, body, std::index_sequence_for<Inputs...>{}, inputs...);
}

}  // namespace morvane::memo

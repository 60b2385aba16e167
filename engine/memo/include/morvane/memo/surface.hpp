#pragma once
// What a type must say about itself to be handed to memoised functions as a tracked
// input: the calls that can be made on it, how to ask a recorded question again, and
// how to perform a recorded push again.

#include <concepts>
#include <optional>

#include "morvane/utils/hash.hpp"

namespace morvane::memo {

// Specialise for every tracked type T:
//
//   template <> struct Surface<T> {
//     // One recorded call: its kind number and a copy of its arguments. `hash` writes
//     // the kind number first, then the arguments.
//     struct Call { ...; void hash(utils::StableHasher&) const; };
//     // Read-only inputs: ask the call's question of `value` again and hash the answer
//     // as `answer_hash` does, so that it can be compared with the recorded hash.
//     static utils::Hash128 replay(const T& value, const Call& call);
//     // Mutable inputs (pushes only): perform the push on `value` again.
//     static void apply(T& value, const Call& call);
//   };
template <class T>
struct Surface;

template <class T>
using CallOf = typename Surface<T>::Call;

template <class T>
concept ReadSurface = requires(const T& value, const CallOf<T>& call, utils::StableHasher& h) {
  { Surface<T>::replay(value, call) } -> std::same_as<utils::Hash128>;
  call.hash(h);
}
&&std::copy_constructible<CallOf<T>>;

template <class T>
concept PushSurface = requires(T& value, const CallOf<T>& call) {
  Surface<T>::apply(value, call);
}
&&std::copy_constructible<CallOf<T>>;

// A value that keeps its own 128-bit hash (sources, byte buffers, content): its hash
// stands for it, as it does when such a value is hashed into something else.
template <class A>
concept KeepsHash = requires(const A& a) {
  { a.hash128() } -> std::same_as<utils::Hash128>;
};

template <class A>
inline constexpr bool kIsOptional = false;
template <class A>
inline constexpr bool kIsOptional<std::optional<A>> = true;

// The hash an answer is recorded with. Validation computes one per recorded question,
// so the common answers are cheap: a truth value takes one of two fixed hashes, an empty
// optional one fixed hash, and a value that keeps its hash gives that.
template <class A>
utils::Hash128 answer_hash(const A& answer) {
  if constexpr (std::same_as<A, bool>) {
    static const utils::Hash128 yes = utils::hash128(true);
    static const utils::Hash128 no = utils::hash128(false);
    return answer ? yes : no;
  } else if constexpr (kIsOptional<A>) {
    static const utils::Hash128 empty = utils::hash128(A());
    return answer ? utils::hash128(answer) : empty;
  } else if constexpr (KeepsHash<A>) {
    return answer.hash128();
  } else {
    return utils::hash128(answer);
  }
}

// The fixed hash of an empty answer, which pushes are recorded with.
inline utils::Hash128 empty_answer_hash() { return utils::StableHasher{}.finish128(); }

// A call of a few small numbers may name itself in 128 bits instead of being hashed: its
// `key` must differ for any two calls that differ. Recorders ask such calls (a route's
// depth, the traced span's file) on every memoised call, and the hash cost more than the
// question. Keys only ever meet keys of the same type's calls.
template <class C>
concept KeyedCall = requires(const C& c) {
  { c.key() } -> std::same_as<utils::Hash128>;
};

template <class T>
utils::Hash128 call_hash(const CallOf<T>& call) {
  if constexpr (KeyedCall<CallOf<T>>) {
    return call.key();
  } else {
    utils::StableHasher h;
    call.hash(h);
    return h.finish128();
  }
}

}  // namespace morvane::memo

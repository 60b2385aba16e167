#pragma once
// Tracked handles: how a memoised body reaches its tracked inputs. Every question asked
// through a `Tracked` and every push made through a `TrackedMut` is written to the
// handle's recorder, if it has one; a handle without a recorder is an input nobody
// memoises over (the outermost sink of a compilation, a fresh route).

#include <utility>

#include "morvane/memo/recorder.hpp"

namespace morvane::memo {

template <class T>
class Tracked {
 public:
  explicit Tracked(const T& value, ReadRecorder<T>* recorder = nullptr)
      : value_(&value), recorder_(recorder) {}

  // Asks `question` of the value and records `call` with the hash of the answer. The
  // surface's `replay` for `call` must give the same answer.
  // (The call's type is a template parameter so that T may hold a Tracked<T> of its
  // own before its surface is complete, as a route holds its outer route.)
  template <class Call, class Question>
  decltype(auto) ask(Call&& call, Question&& question) const {
    decltype(auto) answer = std::forward<Question>(question)(*value_);
    if (recorder_ != nullptr) {
      recorder_->record(CallOf<T>(std::forward<Call>(call)), answer_hash(answer));
    }
    return answer;
  }

  // The value itself. What is read this way is not recorded: only for validation and
  // for reads that are not part of any memoised result.
  const T& untracked() const { return *value_; }
  ReadRecorder<T>* recorder() const { return recorder_; }

 private:
  const T* value_;
  ReadRecorder<T>* recorder_;
};

template <class T>
class TrackedMut {
 public:
  explicit TrackedMut(T& value, PushRecorder<T>* recorder = nullptr)
      : value_(&value), recorder_(recorder) {}

  // Performs the push and records it.
  template <class Call>
  void push(Call&& call) {
    CallOf<T> c(std::forward<Call>(call));
    Surface<T>::apply(*value_, c);
    if (recorder_ != nullptr) recorder_->record(std::move(c));
  }

  T& untracked() const { return *value_; }
  PushRecorder<T>* recorder() const { return recorder_; }

 private:
  T* value_;
  PushRecorder<T>* recorder_;
};

}  // namespace morvane::memo

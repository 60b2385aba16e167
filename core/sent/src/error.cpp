/*
 * Builds the errors of a send and turns them into a message and a failure class. A factory fills
 * in the kind and the fields that go with it, and message and classify switch on the kind to read
 * them back, so a new kind needs a factory and a case in both switches.
 */
#include "quarnel/sent/error.hpp"

#include <utility>

namespace quarnel::sent {

SentError SentError::of_io(util::IoError e) {
  SentError s;
  s.kind = Kind::Io;
  s.io = std::move(e);
  return s;
}

SentError SentError::invalid(std::string path, std::string reason) {
  SentError s;
  s.kind = Kind::Invalid;
  s.path = std::move(path);
  s.text = std::move(reason);
  return s;
}

SentError SentError::unsupported_version(std::uint32_t version) {
  SentError s;
  s.kind = Kind::UnsupportedVersion;
  s.version = version;
  return s;
}

SentError SentError::newer_version(std::uint32_t version) {
  SentError s;
  s.kind = Kind::NewerVersion;
  s.version = version;
  return s;
}

// The review error is kept whole, because both its text and its class are asked of it later.
SentError SentError::of_review(review::ReviewError e) {
  SentError s;
  s.kind = Kind::Review;
  s.review = std::move(e);
  return s;
}

SentError SentError::changed_while_merging(std::string sidecar_rel) {
  SentError s;
  s.kind = Kind::ChangedWhileMerging;
  s.path = std::move(sidecar_rel);
  return s;
}

SentError SentError::refused(std::string message) {
  SentError s;
  s.kind = Kind::Refused;
  s.text = std::move(message);
  return s;
}

// Invalid joins path and reason: "a.md" with "not valid UTF-8" reads "a.md: not valid UTF-8".
std::string SentError::message() const {
  switch (kind) {
    case Kind::Io:
      return io.message;
    case Kind::Invalid:
      return path + ": " + text;
    case Kind::UnsupportedVersion:
      return "unsupported sent-copy version " + std::to_string(version);
    case Kind::NewerVersion:
      return "this copy was sent by a newer version of Quarnel Studio (format " +
             std::to_string(version) + "); update Quarnel Studio to open it";
    case Kind::Review:
      return review.message();
    case Kind::ChangedWhileMerging:
      return path + " changed while its notes were merged; refresh again";
    case Kind::Refused:
      return text;
  }
  // Reached only when kind matches none of the cases above.
  return text;
}

// NewerVersion stays apart from UnsupportedVersion: the first can be cured by updating the
// program, the second counts as a bad format.
util::failure::Failure classify(const SentError& e) {
  using util::failure::Failure;
  switch (e.kind) {
    case SentError::Kind::Io:
      return util::failure::of_io(e.io);
    case SentError::Kind::Invalid:
    case SentError::Kind::UnsupportedVersion:
      return Failure::Format;
    case SentError::Kind::NewerVersion:
      return Failure::NeedsUpdate;
    case SentError::Kind::Review:
      return review::classify(e.review);
    case SentError::Kind::ChangedWhileMerging:
      return Failure::SyncBusy;
    case SentError::Kind::Refused:
      return Failure::Refused;
  }
  return Failure::Io;
}

}  // namespace quarnel::sent

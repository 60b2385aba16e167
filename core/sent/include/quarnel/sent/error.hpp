#pragma once
// The one error of every sent-copy operation, with its text and failure class.

#include <cstdint>
#include <string>

#include "quarnel/review/model.hpp"
#include "quarnel/util/io_error.hpp"

namespace quarnel::sent {

struct SentError {
  enum class Kind : std::uint8_t {
    Io,                   // a file-system failure: the system's own text
    Invalid,              // "{path}: {reason}"
    UnsupportedVersion,   // a manifest of version 0
    NewerVersion,         // a manifest written by a newer version
    Review,               // a review sidecar's own error
    ChangedWhileMerging,  // a side kept changing while its notes were exchanged
    Refused,              // a ready message
  };

  Kind kind = Kind::Io;
  util::IoError io;  // Io
  std::string path;  // Invalid: the label; ChangedWhileMerging: the sidecar's place in the copy
  std::string text;  // Invalid: the reason; Refused: the message
  std::uint32_t version = 0;   // UnsupportedVersion, NewerVersion
  review::ReviewError review;  // Review

  static SentError of_io(util::IoError e);
  static SentError invalid(std::string path, std::string reason);
  static SentError unsupported_version(std::uint32_t version);
  static SentError newer_version(std::uint32_t version);
  static SentError of_review(review::ReviewError e);
  static SentError changed_while_merging(std::string sidecar_rel);
  static SentError refused(std::string message);

  std::string message() const;
};

util::failure::Failure classify(const SentError& e);

}  // namespace quarnel::sent

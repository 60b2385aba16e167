/*
 * Declares unpack_zip with the limits it takes and what it hands back. A caller must test the
 * std::expected before use: it holds an UnpackResult on success or an UnzipError on failure, which
 * classify maps to a failure::Failure.
 */
#pragma once
// Unpacking a zip of documents into a new folder, refusing anything unsafe.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quarnel/util/io_error.hpp"

namespace quarnel::util::unzip {

// Leaving out the limits argument of unpack_zip gives these defaults; in binary units they are 500
// MiB in total, 100 MiB for max_entry_bytes and 1 MiB for min_entry_bytes.
struct Limits {
  std::uint64_t max_entries = 2000;
  std::uint64_t max_total_bytes = 524'288'000;
  std::uint64_t max_entry_bytes = 104'857'600;
  std::uint64_t max_ratio = 100;
  std::uint64_t min_entry_bytes = 1'048'576;
  std::uint64_t max_depth = 32;
};

struct UnpackResult {
  std::filesystem::path folder;
  std::uint64_t files = 0;
  std::vector<std::string> skipped;
  std::optional<std::filesystem::path> entry_document;
};

struct UnzipError {
  enum class Kind { NotZip, Encrypted, TooLarge, Io };
  Kind kind = Kind::Io;
  IoError io;  // set for Kind::Io

  std::string message() const;
};

failure::Failure classify(const UnzipError& e);

// The destination must not exist yet; its parent must.
std::expected<UnpackResult, UnzipError> unpack_zip(const std::filesystem::path& zip_file,
                                                   const std::filesystem::path& destination,
                                                   const Limits& limits = {});

// `created` is the caller's set, taken by reference so that one set can serve several calls.
std::expected<void, UnzipError> make_dirs(const std::filesystem::path& dir,
                                          std::set<std::filesystem::path>& created);

std::optional<std::filesystem::path> entry_document(const std::filesystem::path& folder);

}  // namespace quarnel::util::unzip

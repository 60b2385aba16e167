#pragma once
// The core's sent copies and received archives, as the app sees them: copies of documents
// and folders kept in a sync folder for the user's other devices, and zip archives that
// arrive from them. A facade of its own beside CoreApi, so that only the code that sends
// and receives depends on it. Every call is synchronous and blocks on the disk; never call
// one on the main executor.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_api.hpp"

namespace quarnel::app::core_api {

// One copy as its manifest tells it; the times are whole seconds since 1970.
struct SentCopy {
  std::string path;  // the copy's folder
  std::string origin_path;
  std::string origin_bookmark;  // the app's own text, kept unread by the core
  bool folder = false;
  std::string document;  // a document copy's file name inside the copy; empty for a folder
  std::uint64_t sent_at = 0;
  std::uint64_t refreshed_at = 0;
  friend bool operator==(const SentCopy&, const SentCopy&) = default;
};

// What one refresh did, relative paths inside the copy.
struct SentRefresh {
  std::vector<std::string> updated;
  std::vector<std::string> removed;
  std::vector<std::string> notes_merged;
  std::vector<std::string> note_errors;
  bool origin_missing = false;  // then nothing was changed
  friend bool operator==(const SentRefresh&, const SentRefresh&) = default;
};

struct UnpackedZip {
  std::string folder;
  std::uint64_t files = 0;
  std::vector<std::string> skipped;
  std::optional<std::string> entry_document;
  friend bool operator==(const UnpackedZip&, const UnpackedZip&) = default;
};

class SentCore {
 public:
  virtual ~SentCore() = default;
  // Copies `source` into a new folder of `dest_root`.
  virtual CoreResult<SentCopy> send_to_devices(const std::string& source,
                                               const std::string& dest_root,
                                               const std::string& origin_bookmark) = 0;
  // The copies of `dest_root`, newest sent first; what cannot be read is left out.
  virtual std::vector<SentCopy> sent_copies(const std::string& dest_root) = 0;
  // How many copies of `dest_root` a newer version made.
  virtual std::uint32_t sent_copies_needing_update(const std::string& dest_root) = 0;
  // Brings the copy up to date from `origin`, where its origin is now.
  virtual CoreResult<SentRefresh> refresh_sent_copy(const std::string& copy,
                                                    const std::string& origin) = 0;
  virtual CoreResult<void> update_sent_bookmark(const std::string& copy,
                                                const std::string& bookmark) = 0;
  // Unpacks `zip` into the folder `into`, which the core makes.
  virtual CoreResult<UnpackedZip> unpack_zip(const std::string& zip, const std::string& into) = 0;
};

// Without the core: nothing is listed and every operation is refused.
class StubSentCore : public SentCore {
 public:
  static constexpr std::string_view kRefusal = "This build can't send or receive copies.";
  CoreResult<SentCopy> send_to_devices(const std::string&, const std::string&,
                                       const std::string&) override {
    return refused<SentCopy>();
  }
  std::vector<SentCopy> sent_copies(const std::string&) override { return {}; }
  std::uint32_t sent_copies_needing_update(const std::string&) override { return 0; }
  CoreResult<SentRefresh> refresh_sent_copy(const std::string&, const std::string&) override {
    return refused<SentRefresh>();
  }
  CoreResult<void> update_sent_bookmark(const std::string&, const std::string&) override {
    return refused<void>();
  }
  CoreResult<UnpackedZip> unpack_zip(const std::string&, const std::string&) override {
    return refused<UnpackedZip>();
  }

 private:
  template <class T>
  static CoreResult<T> refused() {
    return std::unexpected(CoreError{CoreErrorKind::refused, std::string(kRefusal)});
  }
};

}  // namespace quarnel::app::core_api

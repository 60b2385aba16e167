#pragma once
// The files received from another device into a folder of their own: mockups, images, PDFs
// and anything else that is not a document, which the files sidebar lists under the tree.
// The app's listing is the received folder's (app/sent); tests give their own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/url.hpp"

namespace quarnel::app::files {

struct ReceivedFile {
  enum class Kind { mockup, image, pdf, other };
  Url url = Url::file("/");  // its identity
  Kind kind = Kind::other;
  std::int64_t size = 0;      // bytes; 0 when it cannot be read
  std::string relative_path;  // below the listed folder, no leading "/"
  friend bool operator==(const ReceivedFile&, const ReceivedFile&) = default;
};

class ReceivedFiles {
 public:
  virtual ~ReceivedFiles() = default;
  // The received files of `folder`, mockups first and then by relative path ignoring case,
  // at most `limit`; none when the folder is not one received from another device. Reads
  // the disk on the caller's thread.
  virtual std::optional<std::vector<ReceivedFile>> list(const Url& folder,
                                                        std::size_t limit) const = 0;
  // Knows no received folder.
  static const ReceivedFiles& none();
};

}  // namespace quarnel::app::files

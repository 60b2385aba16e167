/*
 * Supplies one shared ReceivedFiles, built on first use, that answers every list call with nullopt
 * rather than an empty list.
 */
#include "quarnel/app/received_files.hpp"

namespace quarnel::app::files {
namespace {

class NoReceivedFolders final : public ReceivedFiles {
 public:
  std::optional<std::vector<ReceivedFile>> list(const Url&, std::size_t) const override {
    return std::nullopt;
  }
};

}  // namespace

const ReceivedFiles& ReceivedFiles::none() {
  static const NoReceivedFolders folders;
  return folders;
}

}  // namespace quarnel::app::files

#pragma once
// Remote images of a document in a local copy of a forge repository: an image address that
// names a file of that same repository at the copy's ref or commit is served from the copy
// (downloaded into it first), never fetched from its address, and needs no allowance.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/scheme_request.hpp"

namespace quarnel::app::page_bridge::remote_mirror_image {

// The address's percent-decoded host as written, with ":port" when it names one; none
// without a host.
std::optional<std::string> authority(std::string_view address);

// Whether the address is a forge's file address (blob or raw), judged with its own host as
// a possible GitLab host: such addresses are looked up in the document's copy first.
bool is_file_address(std::string_view address, core_api::CoreApi& core);

// The copy holding the document folder and the image's path in its repository, when the
// address names an image file of that repository at the copy's ref or commit.
std::optional<std::pair<RemoteMirror, std::string>> same_repo_file(
    const std::string& address, const files::Url& document_folder, const RemoteMirrors& mirrors,
    core_api::CoreApi& core, const PreviewExtensions& extensions);

// The bytes of a regular file inside the copy's tree, at most the preview's file limit.
std::optional<std::string> read_repo_file(const files::Url& file, const RemoteMirror& mirror);

// The whole lookup (blocking, off the main executor). None: not a file of the copy, take
// the network route. A path with no bytes: the copy's file, which could not be had.
struct Served {
  std::string path;
  std::optional<std::string> bytes;
};
std::optional<Served> look_up(const std::string& address, const files::Url& document_folder,
                              RemoteMirrors& mirrors, core_api::CoreApi& core,
                              const PreviewExtensions& extensions,
                              const std::function<bool()>& still_wanted);

}  // namespace quarnel::app::page_bridge::remote_mirror_image

#pragma once
// One input for the scheme request parser, shared by the fuzz target and the corpus
// replay: the bytes as a request URL through every route's parser, checked for the
// promises the handler relies on.

#include <cstdlib>
#include <string_view>

#include "quarnel/app/link_policy.hpp"
#include "quarnel/app/redirect_policy.hpp"
#include "quarnel/app/remote_mirror_image.hpp"
#include "quarnel/app/scheme_request.hpp"
#include "quarnel/app/scheme_url.hpp"

namespace quarnel::app::page_bridge::fuzz {

inline void scheme_fuzz_one(std::string_view text) {
  // No file is touched: the root and the folders do not exist.
  const files::Url root = files::Url::directory("/nonexistent-qnv-fuzz-root/");
  const std::vector<files::Url> folders{files::Url::directory("/nonexistent-qnv-fuzz-granted/")};
  PreviewExtensions ext;
  ext.data = {"csv"};
  ext.image = {"png"};
  if (auto path = preview_path(text); path && path->find('\0') != std::string::npos) std::abort();
  (void)route_of(text, root);
  if (resolve_asset(text, root)) std::abort();
  if (lookup_document_file(text, folders, std::nullopt, ext).kind == DocumentFileKind::file)
    std::abort();
  if (auto target = remote_target(text)) {
    auto parsed = parse_url(*target);
    if (!parsed || ascii_lower(parsed->scheme) != "https" || parsed->host.empty()) std::abort();
    if (auto host = remote_mirror_image::authority(*target); host && host->empty()) std::abort();
  }
  // The image address's host decides which forge is asked; it never carries a NUL.
  if (auto host = remote_mirror_image::authority(text);
      host && (host->empty() || host->find('\0') != std::string::npos))
    std::abort();
  if (auto url = parse_url(text)) {
    for (const auto& item : query_items(url->raw_query.value_or(""))) (void)item;
    (void)redirect_policy::authority_of(text);
  }
  (void)link_policy::decision(std::string(text), std::string(preview_scheme::index_url),
                              Activation::link_click);
}

}  // namespace quarnel::app::page_bridge::fuzz

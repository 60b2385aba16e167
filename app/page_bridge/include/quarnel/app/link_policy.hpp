#pragma once
// What a click in the preview may do: which navigations the web view performs itself,
// which go to the system (web and mail links a person clicked), which are cancelled; which
// local files may be handed to the system to open; which a link or a code reference may
// open at all. Every test fails closed. Stateless; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/url.hpp"

namespace quarnel::app::page_bridge {

struct LinkDecision {
  enum class Kind { open_externally, allow, deny };
  Kind kind = Kind::deny;
  std::string url;  // for open_externally

  static LinkDecision allow() { return {Kind::allow, {}}; }
  static LinkDecision deny() { return {Kind::deny, {}}; }
  static LinkDecision open_externally(std::string url) {
    return {Kind::open_externally, std::move(url)};
  }
  friend bool operator==(const LinkDecision&, const LinkDecision&) = default;
};

enum class Activation { link_click, other };

namespace link_policy {

// "http", "https", "mailto".
bool is_external_scheme(std::string_view lower_scheme);

LinkDecision decision(const std::optional<std::string>& target,
                      const std::optional<std::string>& current, Activation activation);

// Regular, not executable, of a type allowed and not denied. On this platform scripts and
// launchers are plain text by type, so the denied types and extensions win over the
// allowed ones.
bool is_safe_to_open(const files::Url& file);

// The file with links resolved when it is safe and lies in the first granted folder that
// contains it.
std::optional<files::Url> openable_target(const files::Url& file,
                                          const std::vector<files::Url>& granted_folders);

// The file a code reference may open in the editor: the reference, where it really leads
// and the referring document all lie in one granted folder.
std::optional<files::Url> code_ref_target(std::string_view reference, std::string_view document,
                                          const std::vector<files::Url>& granted_folders);

}  // namespace link_policy
}  // namespace quarnel::app::page_bridge

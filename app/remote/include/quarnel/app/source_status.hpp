#pragma once
// The source line of a window that shows a remote copy: where the copy comes from, how
// fresh it is, and the words of its controls. The state is kept per copy by the registry
// of remote sources; the bar draws what these give.

#include <cstdint>
#include <optional>
#include <string>

#include "quarnel/app/forge_tokens.hpp"
#include "quarnel/app/mirror_records.hpp"
#include "quarnel/app/remote_mirrors.hpp"

namespace quarnel::app::remote {

struct SourceStatus {
  enum class Kind { offline, updated, error, fresh, refreshing, up_to_date };
  Kind kind = Kind::fresh;
  mirrors::Instant since{};  // offline: when the copy was last fetched
  std::int64_t changed = 0;  // updated: files changed and removed
  std::string message;       // error

  static SourceStatus fresh() { return {}; }
  static SourceStatus refreshing() { return {Kind::refreshing, {}, 0, {}}; }
  static SourceStatus up_to_date() { return {Kind::up_to_date, {}, 0, {}}; }
  static SourceStatus offline(mirrors::Instant since) { return {Kind::offline, since, 0, {}}; }
  static SourceStatus updated(std::int64_t files) { return {Kind::updated, {}, files, {}}; }
  static SourceStatus error(std::string message) {
    return {Kind::error, {}, 0, std::move(message)};
  }
  // Offline with its fetch date for a copy made from what is on disk, else fresh.
  static SourceStatus of(const mirrors::RemoteMirror& mirror);
  static SourceStatus of(const mirrors::RemoteMirrors::Refreshed& refreshed);

  bool is_refreshing() const { return kind == Kind::refreshing; }
  friend bool operator==(const SourceStatus& a, const SourceStatus& b);
};

struct SourceText {
  // "host · project · ref @ commit", or the request's line.
  static std::string source(const mirrors::RemoteMirror& mirror);
  // Only for a copy a limit cut short.
  static std::optional<std::string> capped(const mirrors::RemoteMirror& mirror);
  // None for fresh.
  static std::optional<std::string> status(const SourceStatus& status, mirrors::Instant now);
  static std::string refresh_label(const std::string& host);
  static std::string read_as_label(const std::optional<forge::ForgeAccount>& account);
  static std::string favorite_label(bool is_favorite);
  // The label, else the login, else the host.
  static std::string account_name(const forge::ForgeAccount& account);
  // A count with the locale's grouping; "," where the locale groups nothing.
  static std::string grouped(std::int64_t n);
  // "5 minutes ago" and the like.
  static std::string relative(mirrors::Instant when, mirrors::Instant now);
  // Symbol names of the icon theme.
  static std::string icon(const SourceStatus& status);
};

}  // namespace quarnel::app::remote

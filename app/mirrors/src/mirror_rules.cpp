/*
 * Settles how a copy is named, which repository paths may become files on disk, and how file
 * content is identified. Ids and blob ids both run through Checksum, a thin owner of a GLib
 * checksum. Paths go through components(), which refuses an unsuitable path outright and never
 * repairs it. The functions keep no state between calls.
 */
#include "quarnel/app/mirror_rules.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace quarnel::app::mirrors {
namespace {

// Touches A to Z only and ignores the locale. Bytes of multi-byte UTF-8 characters pass unchanged.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Full Unicode lower-casing of a host; a host that is not UTF-8 is lower-cased as ASCII.
std::string host_lower(std::string_view host) {
  if (!g_utf8_validate(host.data(), static_cast<gssize>(host.size()), nullptr))
    return ascii_lower(host);
  std::unique_ptr<gchar, decltype(&g_free)> lower(
      g_utf8_strdown(host.data(), static_cast<gssize>(host.size())), g_free);
  return lower ? std::string(lower.get()) : ascii_lower(host);
}

// Owns the GChecksum. Copying is deleted because two destructors would free the same object.
struct Checksum {
  explicit Checksum(GChecksumType type) : sum(g_checksum_new(type)) {}
  ~Checksum() { g_checksum_free(sum); }
  Checksum(const Checksum&) = delete;
  Checksum& operator=(const Checksum&) = delete;
  void add(std::string_view bytes) {
    // GChecksum takes a signed length: large inputs go in pieces.
    constexpr std::size_t piece = std::size_t{1} << 30;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      const std::size_t n = std::min(piece, bytes.size() - at);
      g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data() + at),
                        static_cast<gssize>(n));
    }
  }
  // Reading the digest closes the checksum, so add() must not be called after hex().
  std::string hex() const { return g_checksum_get_string(sum); }
  GChecksum* sum;
};

}  // namespace

// Hashes "host|project|rest" and keeps the first 16 of 64 hex digits. The rest is "pull/12" for
// GitHub request 12, or "main/docs" for the parts main and docs. The host is lower-cased but the
// project is not. Apart from requests, the link kind is not hashed, so links differing only in
// kind share an id.
std::string MirrorRules::id(const core_api::RemoteLinkRecord& link) {
  std::string third;
  if (link.kind == core_api::RemoteLinkKind::request) {
    third = link.forge == core_api::RemoteForge::gitlab ? "merge_requests/" : "pull/";
    third += std::to_string(link.request.value_or(0));
  } else {
    for (std::size_t i = 0; i < link.ref_and_path.size(); ++i) {
      if (i) third += '/';
      third += link.ref_and_path[i];
    }
  }
  Checksum sha(G_CHECKSUM_SHA256);
  sha.add(host_lower(link.host) + "|" + link.project + "|" + third);
  return sha.hex().substr(0, 16);
}

// Matches the shape id() produces, so upper-case hex digits are refused.
bool MirrorRules::is_mirror_id(std::string_view name) {
  return name.size() == 16 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Only `name` is lower-cased, so the entries of `reserved` have to be in lower case.
bool MirrorRules::is_reserved(std::string_view name) {
  const std::string lower = ascii_lower(name);
  return std::find(reserved.begin(), reserved.end(), lower) != reserved.end();
}

std::optional<std::vector<std::string>> MirrorRules::components(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::nullopt;
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' || u < 0x20 || u == 0x7F) return std::nullopt;
  }
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view piece = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // "docs/a.md" gives {"docs", "a.md"}. "docs//a.md" and "docs/" are refused because a piece is
    // empty. The length is counted in bytes, so 255 is the longest piece accepted.
    if (piece.empty() || piece == "." || piece == ".." || piece.size() >= 256) return std::nullopt;
    pieces.emplace_back(piece);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (is_reserved(pieces.back())) return std::nullopt;
  return pieces;
}

// Computes the id Git gives a blob: SHA-1 over "blob ", the size, a NUL and the content. That
// makes it comparable with the blob ids in a forge's listing, which sync() relies on.
std::string MirrorRules::git_blob_id(std::string_view bytes) {
  Checksum sha(G_CHECKSUM_SHA1);
  const std::string header = "blob " + std::to_string(bytes.size());
  sha.add(std::string_view(header.data(), header.size() + 1));  // the NUL after the count
  sha.add(bytes);
  return sha.hex();
}

}  // namespace quarnel::app::mirrors

/*
 * Turns an image reference written in a document into a checked file under a root folder, or into
 * nothing. The text is judged first, by scheme, leading slash and extension, and the file system
 * is asked only about what passes. Refusals and file-system errors all end in the same empty
 * result, so a caller cannot tell them apart.
 */
#include "quarnel/export/assets.hpp"

#include <system_error>

#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::exports::assets {

namespace fs = std::filesystem;

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Component-wise, so that "/a/bc" is not taken to lie inside "/a/b".
bool inside(const fs::path& root, const fs::path& candidate) {
  auto r = root.begin();
  auto c = candidate.begin();
  for (; r != root.end(); ++r, ++c) {
    if (r->empty()) continue;
    if (c == candidate.end() || *r != *c) return false;
  }
  return true;
}

}  // namespace

// A colon counts only when everything before it could be a scheme name: "data:x" has one,
// "pics/a:b.png" does not because of the slash.
bool has_scheme(std::string_view target) {
  const std::size_t colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0 || !ascii_letter(target[0])) return false;
  for (const char c : target.substr(1, colon - 1))
    if (!ascii_letter(c) && !ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

std::optional<LocalImage> local_image(const fs::path& root, std::string_view source,
                                      std::span<const std::string_view> extensions) {
  // Text that is not UTF-8 is left as written: trimming it could cut a character apart.
  if (util::utf8::is_valid(source)) source = util::text::trim(source, util::text::Space::White);
  if (source.empty() || source.front() == '/' || has_scheme(source)) return std::nullopt;
  // Cut before decoding, so that an escaped mark stays part of the name: "a%23b.png?v=2" becomes
  // "a#b.png".
  source = source.substr(0, source.find_first_of("?#"));
  std::string relative = util::text::percent_decode(source);
  // A NUL would cut the path short where the system reads it.
  if (relative.empty() || relative.find('\0') != std::string::npos || relative.front() == '/')
    return std::nullopt;
  const fs::path rel(relative);
  std::string extension = rel.extension().string();
  if (extension.empty()) return std::nullopt;
  // The dot goes and ASCII capitals are lowered, so entries of `extensions` must be written like
  // "png" to match.
  extension.erase(0, 1);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  bool allowed = false;
  for (const auto e : extensions) allowed = allowed || e == extension;
  if (!allowed) return std::nullopt;
  std::error_code ec;
  const fs::path canonical_root = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  // Resolves ".." and symbolic links, so the containment test sees where the file really lies; a
  // missing file fails here.
  const fs::path target = fs::canonical(canonical_root / rel, ec);
  if (ec || !inside(canonical_root, target)) return std::nullopt;
  const auto status = fs::symlink_status(target, ec);
  if (ec || !fs::is_regular_file(status)) return std::nullopt;
  const auto size = fs::file_size(target, ec);
  if (ec || size > kImageLimit) return std::nullopt;
  // The path is the resolved one, while `relative` keeps the decoded spelling, including any "..".
  return LocalImage{target, std::move(relative), std::move(extension)};
}

std::optional<std::string_view> mime(std::string_view extension) {
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "gif") return "image/gif";
  if (extension == "webp") return "image/webp";
  if (extension == "svg") return "image/svg+xml";
  if (extension == "avif") return "image/avif";
  return std::nullopt;
}

}  // namespace quarnel::exports::assets

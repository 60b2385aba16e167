/*
 * Decides what a path given to the application is, and words the titles shown when it cannot be
 * opened. `classify_open_target` resolves the path and sets its kind, or leaves the path as given
 * and fills in `error` with a sentence for the reader. The title functions take the last part of a
 * path and clean it, since a file name may hold any bytes.
 */
#include "quarnel/app/open_target.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "quarnel/app/received_zip.hpp"
#include "quarnel/app/shortened_name.hpp"

namespace quarnel::app::studio {

namespace {

std::string errno_text(int error) {
  switch (error) {
    case ENOENT:
      return "The file doesn't exist.";
    case EACCES:
      return "You don't have permission to read it.";
    case ELOOP:
      return "Its symbolic links form a loop.";
    case ENOTDIR:
      return "A part of its path is not a folder.";
    case ENAMETOOLONG:
      return "Its name is too long.";
    default:
      return std::strerror(error);
  }
}

// Decodes one UTF-8 sequence at `i`; answers its length, or 0 when it is not valid.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length: 0xE2 starts three bytes, while a stray continuation byte such
  // as 0x80 fits no pattern and gives 0.
  std::size_t n = b < 0x80           ? 1
                  : (b >> 5) == 0x6  ? 2
                  : (b >> 4) == 0xE  ? 3
                  : (b >> 3) == 0x1E ? 4
                                     : 0;
  // Checked before the loop, so a sequence cut off by the end of the text is never read past it.
  if (n == 0 || i + n > s.size()) return 0;
  char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c >> 6) != 0x2) return 0;
    // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
  static constexpr char32_t min_for_length[] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by length. C0 AF decodes to 0x2F, below the 0x80 that two bytes require,
  // and is refused.
  if (cp < min_for_length[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string displayable_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = utf8_sequence(name, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Skips just the one bad byte, so a valid character right after it is kept.
      ++i;
    } else if (n == 1 && (static_cast<unsigned char>(name[i]) < 0x20 || name[i] == 0x7F)) {
      // A line break or tab in a name would otherwise break up the title.
      out += ' ';
      ++i;
    } else {
      out.append(name.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string couldnt_open_title(std::string_view path) {
  std::string_view name = path;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  // "/tmp/notes/" has lost its trailing slash by now and gives "notes"; the root stays "/".
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos && name.size() > 1)
    name.remove_prefix(slash + 1);
  // Cut before it is cleaned: only the ends shown are read.
  return "Couldn't open " + displayable_name(runtime::shortened_name(name));
}

std::string couldnt_open_quoted_title(std::string_view path) {
  std::string title = couldnt_open_title(path);
  // Must match the opening words in `couldnt_open_title`, as its length decides where the
  // quotation mark goes.
  constexpr std::string_view kLead = "Couldn't open ";
  return std::string(kLead) + "\u201c" + title.substr(kLead.size()) + "\u201d";
}

OpenTarget classify_open_target(std::string_view path) {
  OpenTarget target;
  target.path = std::string(path);
  // A zero byte would end the path early for `stat`, which would then examine a different, shorter
  // path.
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    target.error = errno_text(ENOENT);
    return target;
  }
  struct stat st {};
  // `stat` follows symbolic links, so a link to a folder counts as a folder.
  if (::stat(target.path.c_str(), &st) != 0) {
    target.error = errno_text(errno);
    return target;
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    target.error = "It is not a regular file.";
    return target;
  }
  // `realpath` allocates its result with `malloc`, hence `free` as the deleter.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(target.path.c_str(), nullptr),
                                                   &std::free);
  if (!real) {
    target.error = errno_text(errno);
    return target;
  }
  // Links to one document now give the same path, and the archive test below sees the target's
  // name, not the link's.
  target.path = real.get();
  target.kind = S_ISDIR(st.st_mode)                            ? OpenTargetKind::folder
                : shell::received_zip::is_archive(target.path) ? OpenTargetKind::archive
                                                               : OpenTargetKind::document;
  return target;
}

}  // namespace quarnel::app::studio

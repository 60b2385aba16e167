// The thumbnailer's command line, as the desktop's thumbnailer entries run it.

#include <charconv>
#include <string>
#include <string_view>

#include "quarnel/thumbnailer/thumbnailer.hpp"

namespace quarnel::thumbnailer {

// Walks the arguments left to right, takes the size from -s, gathers bare words as paths, and
// counts the paths after the loop, so -s may stand before, between or after them. A repeated -s
// overwrites the earlier size.
std::expected<Request, std::string> parse_arguments(std::span<const char* const> argv) {
  Request request;
  std::vector<std::string_view> paths;
  bool sized = false;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    if (arg == "-s") {
      if (i + 1 >= argv.size() || !argv[i + 1]) return std::unexpected(std::string(kUsage));
      const std::string_view value = argv[++i];
      std::uint32_t size = 0;
      const auto [end, err] = std::from_chars(value.data(), value.data() + value.size(), size);
      // from_chars stops at the first character that is no digit, so "25x" reads as 25 and is
      // refused because the end was not reached; "-3" fails because an unsigned type takes no
      // minus sign.
      if (err != std::errc() || end != value.data() + value.size() || size == 0 ||
          size > kLargestSize)
        return std::unexpected("the size must be a whole number from 1 to " +
                               std::to_string(kLargestSize) + ", not \"" + std::string(value) +
                               "\"");
      request.size = size;
      sized = true;
    } else if (arg == "--") {
      // Advances the outer loop's own index to the end, so nothing after "--" is read as an
      // option.
      for (++i; i < argv.size(); ++i) paths.push_back(argv[i] ? argv[i] : "");
    } else if (arg.size() > 1 && arg.front() == '-') {
      return std::unexpected("unknown option \"" + std::string(arg) + "\"; " + std::string(kUsage));
    } else {
      paths.push_back(arg);
    }
  }
  if (!sized || paths.size() != 2 || paths[0].empty() || paths[1].empty())
    return std::unexpected(std::string(kUsage));
  request.input = std::filesystem::path(paths[0]);
  request.output = std::filesystem::path(paths[1]);
  return request;
}

}  // namespace quarnel::thumbnailer

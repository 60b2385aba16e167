/*
 * Keeps rendered diagrams as JSON files in one folder, named by cache version and key. Writing
 * turns a drawing into a record and hands it to an atomic file write; reading parses the record
 * back and stamps the file as freshly used. Pruning relies on that stamp: it deletes files of
 * other versions, then the least recently used ones until the rest fits a byte budget. On the read
 * side a bad key, an unreadable file or a malformed record is simply a miss, while writing and
 * pruning report errors.
 */
#include "quarnel/export/diagram_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quarnel/util/base64.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::exports::diagrams {

namespace fs = std::filesystem;

namespace {

// Accepts exactly 16 lowercase hex digits, the form diagram_key prints. The key becomes part of a
// file name, so this check also keeps separators and dots out of the path.
bool valid_key(std::string_view key) {
  return key.size() == 16 && std::all_of(key.begin(), key.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string file_name(std::string_view key) {
  return fmt::format("v{}-{}.json", kCacheVersion, key);
}

// Reads the record's four values at the top level and skips everything nested under other
// keys; a repeated or missing field, a wrong type or trailing text fails the read.
class RecordReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // The order matters: a top-level array is read by position, and its index is cast to this type.
  // Other is 4, one past the end of seen_, so it must be ruled out before seen_ is indexed.
  enum Slot { Svg, Png, Width, Height, Other };

  bool null() override { return scalar(Kind::Null); }
  bool boolean(bool) override { return scalar(Kind::Other); }
  bool number_integer(number_integer_t v) override { return number(static_cast<double>(v)); }
  bool number_unsigned(number_unsigned_t v) override { return number(static_cast<double>(v)); }
  bool number_float(number_float_t v, const string_t&) override { return number(v); }
  bool string(string_t& s) override {
    // The string belongs to the parser, so the pointer is good only during this callback; scalar()
    // uses it before returning.
    text_ = &s;
    return scalar(Kind::String);
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    // Keys of nested objects are passed over, so an inner "svg" is not mistaken for the record's
    // own.
    if (depth_ != 1) return true;
    slot_ = k == "svg"      ? Svg
            : k == "png"    ? Png
            : k == "width"  ? Width
            : k == "height" ? Height
                            : Other;
    if (slot_ != Other && seen_[slot_]) return false;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  std::optional<RenderedDiagram> result() const {
    // A parse can succeed with fields absent, so presence is checked here. A png of null counts as
    // present.
    if (!seen_[Svg] || !seen_[Png] || !seen_[Width] || !seen_[Height]) return std::nullopt;
    return drawing_;
  }

 private:
  enum class Kind { Null, String, Number, Other };

  bool open(bool object) {
    if (depth_ == 0) {
      // The outermost container decides how values are matched: by key in an object, by position
      // in an array.
      top_object_ = object;
    } else if (depth_ == 1 && current() != Other) {
      return false;
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  Slot current() {
    if (top_object_) return slot_;
    if (index_ >= 4) return Height;  // a fifth element: reported as a repeat below
    return static_cast<Slot>(index_);
  }
  bool number(double v) {
    number_ = v;
    return scalar(Kind::Number);
  }
  // A value at depth 0 is a bare scalar and fails, one deeper than 1 is skipped, and one at depth
  // 1 fills its slot. The array ["a", null, 10, 20] gives the svg text "a", no picture, width 10
  // and height 20.
  bool scalar(Kind kind) {
    if (depth_ == 0) return false;
    if (depth_ > 1) return true;
    if (!top_object_ && index_ >= 4) return false;
    const Slot slot = current();
    if (!top_object_) ++index_;
    if (slot == Other) return true;
    if (seen_[slot]) return false;
    seen_[slot] = true;
    switch (slot) {
      case Svg:
        if (kind != Kind::String) return false;
        drawing_.svg = std::move(*text_);
        return true;
      case Png:
        if (kind == Kind::Null) return true;
        if (kind != Kind::String) return false;
        // Text that is not Base64 leaves the drawing without its picture.
        drawing_.png = util::base64::decode(*text_);
        return true;
      case Width:
      case Height:
        if (kind != Kind::Number) return false;
        (slot == Width ? drawing_.width : drawing_.height) = number_;
        return true;
      case Other:
        return true;
    }
    return true;
  }

  int depth_ = 0;
  bool top_object_ = true;
  Slot slot_ = Other;
  unsigned index_ = 0;
  bool seen_[4] = {false, false, false, false};
  string_t* text_ = nullptr;
  double number_ = 0;
  RenderedDiagram drawing_;
};

// JSON has no NaN or infinity, so these become null.
nlohmann::ordered_json number_json(double v) {
  return std::isfinite(v) ? nlohmann::ordered_json(v) : nlohmann::ordered_json(nullptr);
}

// Unsigned 32-bit decimal with an optional "+": the version of a cache file's name.
bool version_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Both tests are needed: ec catches a value above 4294967295, and end catches trailing
  // characters, as in "12x".
  return ec == std::errc() && end == s.data() + s.size();
}

// Lets pruning leave unrelated files alone. "v7-abc.json" passes with version 7, while
// "view-1.json" fails because "iew" is no number. Without a dash the suffix stays in the number,
// so the name is refused.
bool takes_part(std::string_view name) {
  if (name.size() <= 4 || !name.ends_with(".json") || !name.starts_with('v')) return false;
  const std::size_t dash = name.find('-', 1);
  return version_number(dash == std::string_view::npos ? name.substr(1) : name.substr(1, dash - 1));
}

}  // namespace

std::string cache_json(const RenderedDiagram& drawing) {
  nlohmann::ordered_json j;
  j["svg"] = drawing.svg;
  j["png"] = drawing.png ? nlohmann::ordered_json(util::base64::encode(*drawing.png))
                         : nlohmann::ordered_json(nullptr);
  j["width"] = number_json(drawing.width);
  j["height"] = number_json(drawing.height);
  // Compact output with non-ASCII text kept as it is. Invalid UTF-8 is replaced by U+FFFD, where
  // the default handler would throw.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<RenderedDiagram> parse_cache_json(std::string_view text) {
  try {
    RecordReader reader;
    if (!nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true))
      return std::nullopt;
    return reader.result();
  } catch (...) {
    // A reader that cannot finish (memory) is a cache miss like any other.
    return std::nullopt;
  }
}

std::expected<void, util::IoError> write_cached(const fs::path& folder, std::string_view key,
                                                const RenderedDiagram& drawing) {
  if (!valid_key(key))
    return std::unexpected(
        util::IoError::invalid_input(fmt::format("not a diagram key: \"{}\"", key)));
  std::error_code ec;
  // A folder that already exists is not an error here.
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(util::IoError::from_errno(ec.value()));
  return util::fsutil::atomic_write(folder / file_name(key), cache_json(drawing));
}

std::optional<RenderedDiagram> read_cached(const fs::path& folder, std::string_view key) {
  if (!valid_key(key)) return std::nullopt;
  const fs::path path = folder / file_name(key);
  auto bytes = util::fsutil::read_limited(path, kCacheFileLimit);
  if (!bytes) return std::nullopt;
  auto drawing = parse_cache_json(*bytes);
  if (!drawing) return std::nullopt;
  // Reading counts as use, so pruning evicts what was least recently written or read.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  // The stamp is optional: if the file cannot be opened for writing, the drawing is still returned
  // and only the file's age stays as it was. O_NONBLOCK keeps the open from waiting should the
  // path be a FIFO.
  if (fd >= 0) {
    (void)::futimens(fd, nullptr);
    ::close(fd);
  }
  return drawing;
}

std::expected<std::uint64_t, util::IoError> prune_render_cache(const fs::path& folder,
                                                               std::uint64_t budget) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(util::IoError::from_errno(ec.value()));
  struct Current {
    std::int64_t seconds;
    std::uint32_t nanos;
    std::uint64_t size;
    fs::path path;
  };
  std::vector<Current> current;
  std::uint64_t removed = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    const std::string name = util::utf8::lossy(path.filename().native());
    if (!takes_part(name)) continue;
    // Files of another version go whatever the budget; they count in the result but not in the
    // total.
    if (!name.starts_with(fmt::format("v{}-", kCacheVersion))) {
      std::error_code rm;
      if (fs::remove(path, rm) && !rm) ++removed;
      continue;
    }
    const auto meta = util::fsutil::inspect(path);
    if (!meta) continue;
    current.push_back({meta->modified_seconds, meta->modified_nanoseconds, meta->size, path});
  }
  std::uint64_t total = 0;
  for (const auto& c : current) total += c.size;
  // Oldest first. Size and path settle equal times, so the order does not depend on how the
  // directory lists its files.
  std::stable_sort(current.begin(), current.end(), [](const Current& a, const Current& b) {
    if (a.seconds != b.seconds) return a.seconds < b.seconds;
    if (a.nanos != b.nanos) return a.nanos < b.nanos;
    if (a.size != b.size) return a.size < b.size;
    return a.path < b.path;
  });
  for (const auto& c : current) {
    // With files of 40, 30 and 50 bytes from oldest to newest and a budget of 80, the total of 120
    // falls to 80 after one removal and the loop stops. A file that cannot be removed keeps its
    // size in the total, so newer ones are tried.
    if (total <= budget) break;
    std::error_code rm;
    if (fs::remove(c.path, rm) && !rm) {
      ++removed;
      total -= c.size;
    }
  }
  return removed;
}

}  // namespace quarnel::exports::diagrams

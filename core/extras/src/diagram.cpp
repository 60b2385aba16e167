#include "quarnel/extras/diagram.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::extras {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The pipeline stores a code block's title after a NUL in its info string; the word ends there.
std::string_view first_word(std::string_view s) {
  s = util::text::trim(s, util::text::Space::Ascii);
  std::size_t end = 0;
  while (end < s.size() && !is_space(s[end]) && s[end] != '\0') ++end;
  return s.substr(0, end);
}

// JSON nested deeper than the reader limit counts as no JSON: copying or writing such a
// value back would recurse once per level.
std::optional<json> parse_json(std::string_view text) {
  if (!util::text::json_depth_within(text)) return std::nullopt;
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// The value of the first "key: value" line of a Mermaid source for this accessibility key.
std::optional<std::string> mermaid_field(std::string_view source, std::string_view key) {
  std::size_t at = 0;
  while (at <= source.size()) {
    std::size_t lf = source.find('\n', at);
    std::string_view line = util::text::trim(
        source.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at),
        util::text::Space::Ascii);
    if (line.size() > 7 && line.starts_with(key)) {
      std::string_view rest = line.substr(key.size());
      while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
      if (rest.starts_with(':')) {
        std::string_view value = util::text::trim(rest.substr(1), util::text::Space::Ascii);
        if (!value.empty()) return std::string(value);
      }
    }
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  return std::nullopt;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Reads a data file at `relative` below the canonical `folder`. Every component is opened
// without following links, relative to the one before, so a link swapped in after the
// containment check cannot lead the read out of the folder.
std::optional<std::string> read_inside(const fs::path& folder, const fs::path& relative) {
  int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return std::nullopt;
  for (auto it = relative.begin(); it != relative.end(); ++it) {
    int next = ::openat(dir, it->c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    if (next < 0) return std::nullopt;
    dir = next;
  }
  struct stat st {};
  bool regular = ::fstat(dir, &st) == 0 && S_ISREG(st.st_mode);
  std::optional<std::string> text;
  if (regular) {
    // The descriptor's own entry re-opens exactly the file checked above.
    auto bytes = util::fsutil::read_limited_to_string("/proc/self/fd/" + std::to_string(dir),
                                                      kChartDataLimit);
    if (bytes) text = std::move(*bytes);
  }
  ::close(dir);
  return text;
}

bool inside(const fs::path& folder, const fs::path& file) {
  auto f = folder.begin();
  auto p = file.begin();
  for (; f != folder.end(); ++f, ++p)
    if (p == file.end() || *f != *p) return false;
  return p != file.end();
}

// The chart with its data file inlined, or none when anything stands in the way.
std::optional<std::string> inline_data(std::string_view source, const fs::path& folder_given) {
  std::error_code ec;
  fs::path folder = fs::canonical(folder_given, ec);
  if (ec || !fs::is_directory(folder, ec)) return std::nullopt;

  std::optional<json> chart = parse_json(source);
  if (!chart || !chart->is_object()) return std::nullopt;
  auto data = chart->find("data");
  if (data == chart->end() || !data->is_object()) return std::nullopt;
  auto url_member = data->find("url");
  if (url_member == data->end() || !url_member->is_string()) return std::nullopt;
  const std::string& url = url_member->get_ref<const std::string&>();
  if (url.find("://") != std::string::npos || url.starts_with('/')) return std::nullopt;

  std::string_view file_part = std::string_view(url).substr(0, url.find_first_of("?#"));
  if (file_part.empty()) return std::nullopt;
  std::string_view last = file_part.substr(file_part.rfind('/') + 1);
  std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string extension = ascii_lower(last.substr(dot + 1));
  if (extension != "json" && extension != "csv" && extension != "tsv") return std::nullopt;

  fs::path file = fs::canonical(folder / fs::path(file_part), ec);
  if (ec || !inside(folder, file)) return std::nullopt;
  std::optional<std::string> text = read_inside(folder, file.lexically_relative(folder));
  if (!text) return std::nullopt;

  json format = json::object();
  if (auto f = data->find("format"); f != data->end() && f->is_object()) format = *f;
  data->erase("url");
  data->erase("format");
  if (!format.contains("type")) format["type"] = extension;
  (*data)["values"] = std::move(*text);
  (*data)["format"] = std::move(format);
  try {
    // Members come out in ascending byte order of their names: objects are ordered maps.
    return chart->dump(-1, ' ', false, json::error_handler_t::strict);
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> joined(const std::optional<std::string>& title,
                                  const std::optional<std::string>& description) {
  if (title && description) return *title + ": " + *description;
  if (title) return title;
  return description;
}

std::optional<std::string> chart_description(std::string_view source) {
  std::optional<json> chart = parse_json(source);
  std::optional<std::string> title, description;
  if (chart && chart->is_object()) {
    if (auto t = chart->find("title"); t != chart->end()) {
      if (t->is_string()) {
        title = t->get<std::string>();
      } else if (t->is_object()) {
        if (auto text = t->find("text"); text != t->end() && text->is_string())
          title = text->get<std::string>();
      }
    }
    if (auto d = chart->find("description"); d != chart->end() && d->is_string())
      description = d->get<std::string>();
  }
  return joined(title, description);
}

std::optional<PreparedDiagram> prepare(std::string_view info, std::string_view code,
                                       const std::optional<fs::path>& folder) {
  std::string_view kind = first_word(info);
  if (kind == "mermaid") {
    std::optional<std::string> label =
        joined(mermaid_field(code, "accTitle"), mermaid_field(code, "accDescr"));
    return PreparedDiagram{std::string(code), label.value_or("Mermaid diagram"), false,
                           label.has_value()};
  }
  if (kind != "vega-lite" && kind != "vegalite") return std::nullopt;
  std::optional<std::string> label = chart_description(code);
  std::optional<std::string> inlined = folder ? inline_data(code, *folder) : std::nullopt;
  return PreparedDiagram{inlined.value_or(std::string(code)), label.value_or("Chart"), true,
                         label.has_value()};
}

}  // namespace quarnel::extras

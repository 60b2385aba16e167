/*
 * Formats citations and a bibliography from a CSL style and a CSL-JSON file, to show what the CSL
 * processor makes of them. The style comes from a file or from the built-in archive, as
 * names_a_file decides. Each --cite text is split by parse_cite and becomes one request; csl::run
 * then handles all requests in one call together with the optional bibliography request. The
 * parsed cites are kept beside the requests, because the supplements are filled in only when the
 * output is printed.
 */
#include "csl_command.hpp"

#include <charconv>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/csl/archive.hpp"
#include "morvane/csl/entry.hpp"
#include "morvane/csl/process.hpp"
#include "morvane/csl/style.hpp"

namespace morvane::dev {

namespace {

constexpr const char* kCslUsage =
    "usage: morvane-dev csl --style S.csl|NAME --items ITEMS.json [--locale L] [--cite \"k1,k2@p. 5\"]...\n"
    "                       [--purpose prose|full|author|year] [--bibliography] [--offset N]\n"
    "                       [--format text|html|tree]\n"
    "       morvane-dev csl --archive\n";

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// has_supplement tells "k@", with an empty supplement, from a plain "k".
struct Cite {
  std::string key;
  std::string supplement;
  bool has_supplement = false;
};

// Splits "k1,k2@p. 5" into cites. In "k1@pp. 5, 7,k2" the `@` is at 2; the comma at 8 is followed
// by a space and is skipped, the one at 11 is not, so the parts are "k1@pp. 5, 7" and "k2".
std::vector<Cite> parse_cite(std::string_view text) {
  std::vector<Cite> out;
  std::size_t i = 0;
  // The last part sets i to size + 1, which ends the loop. At i == size, after a trailing comma,
  // the part is empty and is dropped below.
  while (i <= text.size()) {
    // Keys hold no spaces, so after a key's `@` a comma followed by a space belongs to
    // the supplement ("k1@pp. 5, 7,k2" is two cites).
    const std::size_t at_sign = text.find('@', i);
    std::size_t j = text.find(',', i);
    // Without an `@`, at_sign is npos and the test fails at once, so "k1, k2" splits at its comma.
    // An `@` that belongs to a later key lies beyond j and does not count either.
    while (j != std::string_view::npos && at_sign < j && j + 1 < text.size() && text[j + 1] == ' ')
      j = text.find(',', j + 1);
    if (j == std::string_view::npos) j = text.size();
    std::string_view part = text.substr(i, j - i);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    Cite c;
    const std::size_t at = part.find('@');
    c.key = std::string(part.substr(0, at));
    if (at != std::string_view::npos) {
      c.supplement = std::string(part.substr(at + 1));
      c.has_supplement = true;
    }
    if (!c.key.empty()) out.push_back(std::move(c));
    i = j + 1;
  }
  return out;
}

// A name whose last path component has a dot after its first character is a file; any
// other is looked up in the archive.
bool names_a_file(std::string_view s) {
  // The slash is found first so that dots in folder names do not count: `a.d/style` is an archive
  // name, `./s.csl` a file, and `.csl` an archive name because its dot comes first.
  const std::size_t slash = s.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? s : s.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  return dot != std::string_view::npos && dot > 0;
}

// One line a style: index, names, title and source, tab-separated.
int list_archive() {
  for (std::size_t i = 0; i < csl::archive_size(); ++i) {
    const csl::ArchivedStyle& a = csl::archived(static_cast<std::uint8_t>(i));
    std::cout << i << '\t';
    for (std::size_t n = 0; n < a.names.size(); ++n) std::cout << (n ? ", " : "") << a.names[n];
    std::cout << '\t' << a.title << '\t' << a.source << '\n';
  }
  return 0;
}

}  // namespace

int csl_command(int argc, char** argv) {
  std::string style_path, items_path, locale, format = "text";
  std::vector<std::string> cites;
  csl::Purpose purpose = csl::Purpose::Normal;
  bool want_bibliography = false;
  std::uint32_t offset = 0;
  // Accepted only as the sole argument; beside others it falls through to the usage message.
  if (argc == 3 && std::string_view(argv[2]) == "--archive") return list_archive();
  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    // An option whose value is missing matches no branch below and so ends in the usage message.
    const bool more = i + 1 < argc;
    if (a == "--style" && more)
      style_path = argv[++i];
    else if (a == "--items" && more)
      items_path = argv[++i];
    else if (a == "--locale" && more)
      locale = argv[++i];
    else if (a == "--cite" && more)
      cites.emplace_back(argv[++i]);
    else if (a == "--format" && more)
      format = argv[++i];
    else if (a == "--bibliography")
      want_bibliography = true;
    else if (a == "--offset" && more) {
      const std::string_view v = argv[++i];
      // The whole value must be digits that fit 32 bits: "3x" leaves p short of the end, and "-1"
      // or an empty value sets ec.
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), offset);
      if (ec != std::errc{} || p != v.data() + v.size()) {
        std::cerr << kCslUsage;
        return 2;
      }
    } else if (a == "--purpose" && more) {
      const std::string_view v = argv[++i];
      if (v == "prose")
        purpose = csl::Purpose::Prose;
      else if (v == "full")
        purpose = csl::Purpose::Full;
      else if (v == "author")
        purpose = csl::Purpose::Author;
      else if (v == "year")
        purpose = csl::Purpose::Year;
      else {
        std::cerr << kCslUsage;
        return 2;
      }
    } else {
      std::cerr << kCslUsage;
      return 2;
    }
  }
  if (style_path.empty() || items_path.empty() ||
      (format != "text" && format != "html" && format != "tree")) {
    std::cerr << kCslUsage;
    return 2;
  }
  std::string style_text, items_text;
  if (!names_a_file(style_path)) {
    const auto index = csl::find_archived(style_path);
    if (!index) {
      std::cerr << "morvane-dev: unknown style: " << style_path << '\n';
      return 1;
    }
    style_text = csl::archived_text(*index);
  } else if (!read_file(style_path, style_text)) {
    std::cerr << "morvane-dev: cannot read " << style_path << '\n';
    return 1;
  }
  if (!read_file(items_path, items_text)) {
    std::cerr << "morvane-dev: cannot read " << items_path << '\n';
    return 1;
  }
  auto style = csl::parse_style(style_text);
  if (!style) {
    std::cerr << "morvane-dev: failed to load CSL style (" << style.error().message << ")\n";
    return 1;
  }
  auto entries = csl::read_csl_json(items_text);
  if (!entries) {
    std::cerr << "morvane-dev: " << items_path << ": " << entries.error().message << '\n';
    return 1;
  }
  // Holds pointers into `entries`, which must not grow or move while requests use them. emplace
  // keeps the first entry when two share an id.
  std::map<std::string, const csl::Entry*, std::less<>> by_key;
  for (const csl::Entry& e : *entries) by_key.emplace(e.id, &e);

  std::vector<csl::CitationRequest> requests;
  // Runs parallel to the first `shown` requests: parsed[i] holds the cites that requests[i] was
  // built from.
  std::vector<std::vector<Cite>> parsed;
  for (const std::string& c : cites) {
    csl::CitationRequest r;
    r.locale = locale;
    parsed.push_back(parse_cite(c));
    for (const Cite& cite : parsed.back()) {
      auto it = by_key.find(cite.key);
      if (it == by_key.end()) {
        std::cerr << "morvane-dev: no entry with the key " << cite.key << '\n';
        return 1;
      }
      // Pushed once for each cite, in order, so an item's index in the request is also its index
      // in parsed.back(). The supplement lookup below relies on this.
      r.items.push_back({it->second, cite.has_supplement, false, purpose, cite.supplement});
    }
    requests.push_back(std::move(r));
  }
  // Taken before the extra requests are added. With no --cite, each entry gets a request of its
  // own so that the bibliography lists it, and as these lie past `shown` they are not printed as
  // citations.
  const std::size_t shown = requests.size();
  if (cites.empty() && want_bibliography) {
    for (const csl::Entry& e : *entries) {
      csl::CitationRequest r;
      r.locale = locale;
      r.items.push_back({&e, false, true, csl::Purpose::Normal, {}});
      requests.push_back(std::move(r));
    }
  }
  std::optional<csl::BibliographyRequest> bib;
  if (want_bibliography) bib = csl::BibliographyRequest{locale, offset};
  auto out = csl::run(**style, requests, bib);
  if (!out) {
    std::cerr << "morvane-dev: " << out.error().message << '\n';
    return 1;
  }
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& cite = parsed[i];
    // The output refers to supplements by item index, and this callback supplies the text. An
    // index past the cites yields an empty string.
    const csl::Supplement sup = [&](std::uint32_t item) {
      return item < cite.size() ? cite[item].supplement : std::string();
    };
    const auto& pieces = out->citations[i];
    if (format == "tree")
      std::cout << "citation " << i + 1 << '\n' << csl::to_tree(pieces);
    else if (format == "html")
      std::cout << csl::to_html(pieces, sup) << '\n';
    else
      std::cout << csl::plain_text(pieces, sup) << '\n';
  }
  if (want_bibliography) {
    // Not an error: the style is valid without one, so the exit code stays 0.
    if (!out->bibliography) {
      std::cout << "the style has no bibliography\n";
      return 0;
    }
    const auto& b = *out->bibliography;
    if (format == "tree")
      std::cout << "bibliography" << (b.hanging_indent ? " hanging-indent" : "") << '\n';
    for (const auto& item : b.items) {
      // The printers take a list of pieces, so the optional first field is wrapped in a list of
      // one or none.
      std::vector<csl::Piece> first;
      if (item.first_field) first.push_back(*item.first_field);
      if (format == "tree") {
        std::cout << "entry " << item.key << '\n';
        if (item.first_field) std::cout << "first field\n" << csl::to_tree(first);
        std::cout << csl::to_tree(item.content);
      } else if (format == "html") {
        std::cout << "<div class=\"csl-entry\">";
        if (item.first_field)
          std::cout << "<div class=\"csl-left-margin\">" << csl::to_html(first) << "</div>";
        // The inner div is opened and closed on the same condition, so the tags balance with and
        // without a first field.
        std::cout << (item.first_field ? "<div class=\"csl-right-inline\">" : "")
                  << csl::to_html(item.content) << (item.first_field ? "</div>" : "") << "</div>\n";
      } else {
        if (item.first_field) std::cout << csl::plain_text(first) << '\t';
        std::cout << csl::plain_text(item.content) << '\n';
      }
    }
  }
  return 0;
}

}  // namespace morvane::dev

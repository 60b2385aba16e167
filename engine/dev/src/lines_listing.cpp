#include "lines_listing.hpp"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "morvane/layout/lines.hpp"

namespace morvane::dev {

namespace {

struct ListedLine {
  std::string text;
  double natural = 0, width = 0, ratio = 0;
  bool hyphen = false;
};

// Pages are laid out in parallel and a paragraph may be laid out again (measured, or
// relaid out), so each paragraph (its first span and its text) keeps its last layout, and
// the listing goes by source.
std::mutex g_mutex;
std::map<std::pair<std::uint64_t, std::string>, std::vector<ListedLine>> g_paragraphs;

std::string visible(std::string_view s) {
  std::string out;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

void observe(const layout::par::PreparedPar& prepared, const std::vector<layout::par::Line>& lines,
             library::Abs width) {
  using layout::par::TrailingDash;
  const auto& p = prepared.prep;
  std::vector<ListedLine> listed;
  listed.reserve(lines.size());
  for (const auto& l : lines) {
    ListedLine out;
    out.text = visible(p.text.substr(l.start, l.end - l.start));
    out.natural = l.width.to_pt();
    out.width = width.to_pt();
    const auto a = l.adjustability();
    const double raw =
        layout::par::raw_ratio(*p.config, a.justifiables, width, l.width, a.stretch, a.shrink)
            .first;
    // Only a justified line stretches; any line shrinks when it must.
    out.ratio = l.justify ? raw : std::min(raw, 0.0);
    out.hyphen = l.trailing_dash == TrailingDash::SoftHyphen;
    listed.push_back(std::move(out));
  }
  std::uint64_t key = 0;
  for (const auto& pair : prepared.children) {
    key = pair.content->span().into_raw();
    if (key != 0) break;
  }
  const std::lock_guard lock(g_mutex);
  g_paragraphs[{key, std::string(p.text)}] = std::move(listed);
}

}  // namespace

void record_lines() { layout::par::set_line_observer(observe); }

void print_lines(std::ostream& os) {
  const std::lock_guard lock(g_mutex);
  std::size_t n = 0;
  for (const auto& [key, lines] : g_paragraphs) {
    os << "paragraph " << ++n << ": " << lines.size()
       << (lines.size() == 1 ? " line\n" : " lines\n");
    for (const auto& l : lines) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "  %.3f / %.3f pt, ratio %.3f%s: ", l.natural, l.width,
                    l.ratio, l.hyphen ? ", hyphen" : "");
      os << buf << l.text << '\n';
    }
  }
}

}  // namespace morvane::dev

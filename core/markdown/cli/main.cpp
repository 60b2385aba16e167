// quarnel-markdown: Markdown on standard input, the default HTML on standard output.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "quarnel/markdown/html.hpp"
#include "quarnel/markdown/parser.hpp"

namespace md = quarnel::markdown;

namespace {

bool enable(md::Options& o, std::string_view name) {
  if (name == "table") o.tables = true;
  else if (name == "strikethrough") o.strikethrough = true;
  else if (name == "autolink") o.autolinks = true;
  else if (name == "tasklist") o.task_lists = true;
  else if (name == "footnotes") o.footnotes = true;
  else if (name == "alerts") o.alerts = true;
  else if (name == "math") o.math_dollars = o.math_code = true;
  else if (name == "description-lists") o.description_lists = true;
  else if (name == "front-matter") o.front_matter_delimiter = "---";
  else return false;
  return true;
}

int usage() {
  std::fputs(
      "usage: quarnel-markdown [--ext LIST] [--sourcepos] [--github-pre-lang] [FILE]\n"
      "  LIST: comma-separated of table, strikethrough, autolink, tasklist, footnotes,\n"
      "        alerts, math, description-lists, front-matter\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  md::Options options;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--ext" && i + 1 < argc) {
      std::string_view list = argv[++i];
      while (!list.empty()) {
        std::size_t comma = list.find(',');
        std::string_view name = list.substr(0, comma);
        if (!name.empty() && !enable(options, name)) {
          std::fprintf(stderr, "quarnel-markdown: unknown extension \"%.*s\"\n",
                       static_cast<int>(name.size()), name.data());
          return 2;
        }
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
      }
    } else if (a == "--sourcepos") {
      options.sourcepos = true;
    } else if (a == "--github-pre-lang") {
      options.github_pre_lang = true;
    } else if (a == "--help" || a == "-h") {
      return usage();
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      return usage();
    }
  }
  std::string text;
  std::FILE* in = file.empty() ? stdin : std::fopen(file.c_str(), "rb");
  if (!in) {
    std::fprintf(stderr, "quarnel-markdown: cannot open %s\n", file.c_str());
    return 1;
  }
  // Read in one piece when the size is known.
  if (std::fseek(in, 0, SEEK_END) == 0) {
    long size = std::ftell(in);
    if (size > 0) text.reserve(static_cast<std::size_t>(size));
    std::rewind(in);
  }
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
  if (in != stdin) std::fclose(in);
  md::Arena arena;
  md::Node* doc = md::parse(arena, text, options);
  auto r = md::write_html(doc, options, {}, [](std::string_view s) {
    return std::fwrite(s.data(), 1, s.size(), stdout) == s.size();
  });
  if (!r) {
    std::fprintf(stderr, "quarnel-markdown: %s\n", r.error().message.c_str());
    return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// quarnel-markdown: Markdown on standard input, the default HTML on standard output.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "quarnel/markdown/html.hpp"
#include "quarnel/markdown/parser.hpp"

namespace md = quarnel::markdown;

namespace {

// Turns on the option behind one extension name. The match is exact, so "table, math" fails on "
// math" with its leading space; an unknown name changes nothing and returns false.
bool enable(md::Options& o, std::string_view name) {
  if (name == "table")
    o.tables = true;
  else if (name == "strikethrough")
    o.strikethrough = true;
  else if (name == "autolink")
    o.autolinks = true;
  else if (name == "tasklist")
    o.task_lists = true;
  else if (name == "footnotes")
    o.footnotes = true;
  else if (name == "alerts")
    o.alerts = true;
  else if (name == "math")
    o.math_dollars = o.math_code = true;
  else if (name == "description-lists")
    o.description_lists = true;
  else if (name == "front-matter")
    o.front_matter_delimiter = "---";
  else
    return false;
  return true;
}

// Returns the exit status for a bad command line, so that callers can print and leave in one
// statement; failures of input or output give 1 instead.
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
  // Stays empty when no file is named, which selects standard input below.
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // With no argument after it, `--ext` fails this test and ends up at the usage text.
    if (a == "--ext" && i + 1 < argc) {
      std::string_view list = argv[++i];
      while (!list.empty()) {
        std::size_t comma = list.find(',');
        // Without a comma, `npos` as the count takes all that is left. Empty names are skipped, so
        // "table,,math" enables both.
        std::string_view name = list.substr(0, comma);
        if (!name.empty() && !enable(options, name)) {
          // The name is a slice of the argument with no terminator of its own, hence the explicit
          // length.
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
      // Reached by unknown options, a lone "-", an empty argument and a second file name.
      return usage();
    }
  }
  int fd = file.empty() ? 0 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "quarnel-markdown: cannot open %s\n", file.c_str());
    return 1;
  }
  // A regular file is mapped, not copied; anything else (a pipe) is read.
  std::string buffer;
  std::string_view text;
  // Doubles as the mark for "not mapped": an empty file, which mmap would refuse, or a failed
  // mapping falls through to the read loop.
  void* map = MAP_FAILED;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  if (map != MAP_FAILED) {
    text = std::string_view(static_cast<const char*>(map), static_cast<std::size_t>(st.st_size));
  } else {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) buffer.append(buf, static_cast<std::size_t>(n));
    // The loop ends on 0 at the end of input and on a negative value for an error; only the latter
    // is fatal.
    if (n < 0) {
      std::fprintf(stderr, "quarnel-markdown: cannot read the input\n");
      return 1;
    }
    // A view into `buffer`, which must not change from here on.
    text = buffer;
  }
  // Owns the nodes of the tree, so it has to outlive every use of `doc`.
  md::Arena arena;
  md::Node* doc = md::parse(arena, text, options);
  // Empty hooks give the standard HTML. A short write makes the sink return false, which stops the
  // writer and surfaces as the error below.
  auto r = md::write_html(doc, options, {}, [](std::string_view s) {
    return std::fwrite(s.data(), 1, s.size(), stdout) == s.size();
  });
  if (!r) {
    std::fprintf(stderr, "quarnel-markdown: %s\n", r.error().message.c_str());
    return 1;
  }
  // Output may still sit in stdio's buffer after every fwrite succeeded; flushing here lets a late
  // failure, such as a full disk, reach the exit status.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

/*
 * Runs the engine on a file, an expression or a table of cases and prints what comes out, for a
 * family of subcommands with one setup. Each command offers its arguments to take_world_arg,
 * parses the rest, and has make_world build an EvalWorld, which lays in-memory snippets over a
 * DevWorld. Commands that list realized content work inside a callback of realize_document, whose
 * frame owns what they read; others compile the whole document. EvalWorld::locate places the
 * diagnostics. Exit code 2 means bad arguments or no world, 1 that the document failed.
 */
#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/library/visualize/image/svg.hpp"
#include "morvane/svg/svg.hpp"
#include "eval_command.hpp"
#include "images_command.hpp"
#include "lines_listing.hpp"
#include "math_listing.hpp"
#include "raw_listing.hpp"
#include "shape_listing.hpp"
#include "svg_pdf.hpp"
#include "text_listing.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <unordered_map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/compile/compile.hpp"
#include "morvane/pdf/pdf.hpp"
#include "pdf_export.hpp"
#include "morvane/layout/introspector.hpp"
#include "morvane/library/introspection/element_index.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/library/introspection/tag.hpp"
#include "morvane/library/layout/frame.hpp"
#include "morvane/devworld/dev_world.hpp"
#include "morvane/devworld/options.hpp"
#include "morvane/eval/eval.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/generated/grid.hpp"
#include "morvane/library/generated/table.hpp"
#include "morvane/library/layout/grid_resolve.hpp"
#include "morvane/library/generated/link.hpp"
#include "morvane/library/generated/raw.hpp"
#include "morvane/library/text/raw/elem.hpp"
#include "morvane/realize/describe.hpp"
#include "morvane/syntax/parser.hpp"
#include "morvane/syntax/path.hpp"
#include "morvane/syntax/rooted_path.hpp"
#include "morvane/utils/version.hpp"

namespace morvane::dev {

namespace {

using library::Diagnostics;
using library::SourceDiagnostic;
using library::Span;
using syntax::SyntaxMode;

constexpr const char* kUsage =
    "usage: morvane-dev eval -e EXPR [OPTION]...\n"
    "       morvane-dev eval FILE [--mode markup|code|math] [OPTION]...\n"
    "       morvane-dev eval --cases FILE [OPTION]...\n"
    "options: --root DIR, --input KEY=VALUE (repeatable), --packages DIR (a local packages folder),\n"
    "         --engine-version X.Y.Z (the engine version: package bounds, `sys.version`),\n"
    "         --today YYYY-MM-DD (else SOURCE_DATE_EPOCH), --font-path DIR (repeatable),\n"
    "         --feature a11y-extras (the table functions of the pdf module),\n"
    "         --features bundle (the asset element)\n";

// A text evaluated outside the root's files: its tree, its lines and its name.
struct Snippet {
  std::string name;
  std::string text;
  SyntaxMode mode;
  // Exactly one of `source` and `tree` is filled by EvalWorld::add. The world's lookups test
  // `source` to tell the two kinds of snippet apart.
  std::optional<syntax::Source> source;  // markup
  syntax::SyntaxNode tree;               // code
  std::optional<syntax::Lines> lines;
  // Overwritten by EvalWorld::add with the id interned for the snippet's path.
  syntax::FileId id = syntax::FileId::from_raw(0);
};

// Finds a node by its span, depth first, and derives its byte range from the lengths of the nodes
// before it, since nodes store no offsets here. With `offset` 10 and children of 3, 1 and 4 bytes,
// the third child spans 14 to 18. `out` is left untouched when the result is false.
bool find_range(const syntax::SyntaxNode& node, Span span, std::uint64_t offset,
                library::ByteRange& out) {
  if (node.span() == span) {
    out = library::ByteRange{offset, offset + node.len()};
    return true;
  }
  for (const auto& c : node.children()) {
    if (find_range(c, span, offset, out)) return true;
    // Added after the child was searched, so the child was given its own start and the next one
    // begins where it ends.
    offset += c.len();
  }
  return false;
}

// The developer world with snippets beside its files.
class EvalWorld final : public library::World {
 public:
  explicit EvalWorld(std::unique_ptr<devworld::DevWorld> dev) : dev_(std::move(dev)) {}

  const library::Library& library() const override { return dev_->library(); }
  // The override wins while it is set; run_document sets it for one compile and clears it again.
  syntax::FileId main() const override { return main_ ? *main_ : dev_->main(); }
  // Makes a markup snippet the main file, for compiling it as a document.
  void set_main(std::optional<syntax::FileId> id) { main_ = id; }
  library::FileResult<syntax::Source> source(syntax::FileId id) const override {
    // Markup snippets alone have a Source to hand out. The id of a code snippet goes on to the
    // developer world like that of a file.
    if (auto it = snippets_.find(id.into_raw()); it != snippets_.end() && it->second->source)
      return *it->second->source;
    return dev_->source(id);
  }
  library::FileResult<library::Bytes> file(syntax::FileId id) const override {
    return dev_->file(id);
  }
  std::optional<library::Datetime> today(std::optional<std::int64_t> offset) const override {
    return dev_->today(offset);
  }
  const library::text::FontBook& book() const override { return dev_->book(); }
  std::optional<library::text::Font> font(std::size_t index) const override {
    return dev_->font(index);
  }
  std::optional<library::ByteRange> range(Span span) const override {
    if (const auto id = span.id()) {
      // A code snippet has no Source to resolve numbered spans in, so its tree is searched. A span
      // missing from the tree gives nothing rather than being tried as a file's.
      if (auto it = snippets_.find(id->into_raw()); it != snippets_.end() && !it->second->source) {
        library::ByteRange r;
        if (find_range(it->second->tree, span, 0, r)) return r;
        return std::nullopt;
      }
    }
    return World::range(span);
  }

  // Where a span lies, as "name:line:col", or nothing.
  std::optional<std::string> locate(Span span) const {
    // Works in two steps: the span becomes a byte range, then the range's start becomes a line and
    // column in the lines of the same file or snippet. A failure in either step gives nothing, and
    // callers then print the diagnostic without a place.
    const auto id = span.id();
    if (!id) return std::nullopt;
    std::optional<library::ByteRange> r;
    // Snippet spans and spans that are byte ranges go through range(). A numbered span in a file
    // is resolved in the cached source instead, which avoids reading the source again for each
    // diagnostic.
    if (snippets_.contains(id->into_raw()) || span.is_range()) {
      r = range(span);
    } else if (const auto* src = located(*id)) {
      if (const auto sr = src->span_range(span)) r = library::ByteRange{sr->start, sr->end};
    }
    if (!r) return std::nullopt;
    std::string name;
    std::optional<syntax::Lines> lines;
    if (auto it = snippets_.find(id->into_raw()); it != snippets_.end()) {
      name = it->second->name;
      lines = it->second->lines;
    } else if (const auto* src = located(*id)) {
      // Drops the leading slash, so "/ch/a.mrv" is shown as "ch/a.mrv".
      name = std::string(id->get().vpath().get_with_slash()).substr(1);
      lines = src->lines();
    } else {
      return std::nullopt;
    }
    const auto lc = lines->byte_to_line_column(r->start);
    if (!lc) return std::nullopt;
    // Lines and columns count from 0 in the table and from 1 in the output: (2, 4) prints as
    // ":3:5".
    return name + ":" + std::to_string(lc->first + 1) + ":" + std::to_string(lc->second + 1);
  }

  // A diagnostic's place; a byte range inside a data file needs no source tree.
  std::optional<std::string> locate(syntax::DiagSpan span) const {
    const auto resolved = span.get();
    const auto* r = std::get_if<syntax::DiagSpan::Range>(&resolved);
    // Anything other than a raw byte range is an ordinary span and takes the overload above.
    if (!r) return locate(span.span());
    const auto* src = located(r->id);
    if (!src) return std::nullopt;
    const auto lc = src->lines().byte_to_line_column(r->start);
    if (!lc) return std::nullopt;
    return std::string(r->id.get().vpath().get_with_slash()).substr(1) + ":" +
           std::to_string(lc->first + 1) + ":" + std::to_string(lc->second + 1);
  }

  // The file's source as first read for placing diagnostics: thousands of them in one
  // file ask the world once.
  const syntax::Source* located(syntax::FileId id) const {
    // A failed read is stored too, as an empty optional, so a missing file is asked for once. The
    // returned pointer stays valid while other files are added, because std::map does not move its
    // elements.
    auto it = located_.find(id.into_raw());
    if (it == located_.end()) {
      auto src = dev_->source(id);
      it = located_.emplace(id.into_raw(), src ? std::optional(*src) : std::nullopt).first;
    }
    return it->second ? &*it->second : nullptr;
  }

  // Registers a text under the path "/<snippet-n>.mrv", whose interned id marks the spans in it.
  // The number decides the identity: adding with an `n` used before replaces that snippet in the
  // map, so texts that must be found side by side need different numbers. `name` is only what
  // diagnostics show.
  std::shared_ptr<Snippet> add(std::string name, std::string text, SyntaxMode mode, std::size_t n) {
    auto vpath = syntax::VirtualPath().join("/<snippet-" + std::to_string(n) + ">.mrv");
    auto id = syntax::RootedPath(std::nullopt, std::move(*vpath)).intern();
    auto s = std::make_shared<Snippet>();
    s->name = std::move(name);
    s->mode = mode;
    s->lines.emplace(text);
    // Code is kept as a bare tree. Numbering gives its nodes the distinct spans that find_range
    // searches for and ties them to this id; without it, errors in a snippet could not be placed.
    if (mode == SyntaxMode::Code) {
      s->tree = syntax::parse_code(text);
      (void)s->tree.numberize(*id, Span::kNumberLow, Span::kNumberHigh);
    } else {
      s->source.emplace(*id, text);
    }
    // Moved last, because the lines and the tree or source above are built from `text`.
    s->text = std::move(text);
    s->id = *id;
    snippets_[id->into_raw()] = s;
    return s;
  }

 private:
  std::unique_ptr<devworld::DevWorld> dev_;
  std::optional<syntax::FileId> main_;
  std::map<std::uint16_t, std::shared_ptr<Snippet>> snippets_;
  // Mutable because located() fills it from const lookups.
  mutable std::map<std::uint16_t, std::optional<syntax::Source>> located_;
};

// The result of one evaluation or compile. `repr` is set exactly when it succeeded, and report()
// and run_cases go by that; `errors` is filled otherwise, and `warnings` in both cases.
struct Outcome {
  std::optional<std::string> repr;
  Diagnostics errors;
  Diagnostics warnings;
  std::optional<std::size_t> attempts;  // documents only
};

// Compiles the file `main` as the world's main file: the text of the document (quoted)
// and how many layouts it took, or the errors.
// The text a reader takes from the pages: every text run in page and frame order.
std::string page_text(const layout::PagedDocument& doc) {
  // Walks the frames with an explicit stack, so deep nesting costs heap memory rather than call
  // depth. The text of a group lands between that of the items before and after it.
  std::string out;
  for (const layout::Page& page : *doc.pages) {
    // Items of a frame in order: a stack of frames and the next item of each.
    std::vector<std::pair<const library::Frame*, std::size_t>> open{{&page.frame, 0}};
    while (!open.empty()) {
      auto& [frame, next] = open.back();
      const auto items = frame->items();
      if (next == items.size()) {
        open.pop_back();
        continue;
      }
      // The index moves on before a group is pushed. emplace_back may reallocate the stack, after
      // which `frame` and `next` would refer to freed memory, so neither is used past that point.
      const auto& item = items[next++].second;
      if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) {
        open.emplace_back(&g->frame, 0);
      } else if (const auto* t = std::get_if<library::TextItem>(&item.v)) {
        out += t->text->text;
      }
    }
  }
  return out;
}

Outcome run_document(EvalWorld& world, syntax::FileId main) {
  // The compile asks the world for its main file, so the snippet has to take that place first. It
  // is cleared right after, and later cases see the world's own main file again.
  world.set_main(main);
  auto r = compile::compile<layout::PagedDocument>(world);
  world.set_main(std::nullopt);
  Outcome out;
  if (r.output) {
    out.repr = library::repr_str(page_text(*r.output));
    // Set on success only, so the expected lines of a failing document hold no attempts line.
    out.attempts = r.attempts;
  } else {
    out.errors = std::move(r.output.error());
  }
  out.warnings = std::move(r.warnings);
  return out;
}

// Evaluates one text without laying it out, in one of three ways: a code snippet from its tree, a
// math file as a string in math mode, and other texts as a markup module. Either `snippet` or
// `file` must be given; with a snippet, its own mode picks the way and `file` is not read.
Outcome run(EvalWorld& world, const library::Library& lib, const Snippet* snippet,
            const syntax::Source* file, SyntaxMode mode) {
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink(sink);
  const memo::Tracked<library::World> tracked_world(world);
  Outcome out;
  library::SourceResult<library::Value> r;
  if (snippet != nullptr && snippet->mode == SyntaxMode::Code) {
    r = eval::eval_code_tree(tracked_world, lib, tracked_sink, snippet->tree);
  } else if (mode == SyntaxMode::Math && file != nullptr) {
    // A math file is one inline equation, evaluated as text evaluated in math mode is.
    static const library::EmptyIntrospector nothing;
    const memo::Tracked<library::Introspector> none(nothing);
    r = eval::eval_string(tracked_world, lib, tracked_sink, none, library::empty_context(),
                          file->text(), file->root().span(), SyntaxMode::Math, library::Scope{});
  } else {
    const syntax::Source& source = snippet != nullptr ? *snippet->source : *file;
    const library::Traced traced;
    const library::Route route;
    auto m = eval::eval(tracked_world, lib, memo::Tracked<library::Traced>(traced), tracked_sink,
                        memo::Tracked<library::Route>(route), source);
    if (m) {
      // A module's content is wrapped in a Value, so the three ways share the repr below.
      r = library::Value(library::module_content(std::move(*m)));
    } else {
      r = std::unexpected(std::move(m.error()));
    }
  }
  if (r) {
    out.repr = library::repr(*r);
  } else {
    out.errors = library::cap_per_file(std::move(r.error()));
  }
  // Moving from the sink empties it, so this has to be its last use. Errors and warnings are both
  // capped for each file.
  out.warnings = library::cap_per_file(std::move(sink).warnings());
  return out;
}

std::string trace_text(const library::Tracepoint& p) {
  using K = library::Tracepoint::Kind;
  // Left empty when the trace point names nothing. A call without a name, as of an anonymous
  // function, gets the shorter wording.
  const std::string name = p.text ? std::string(p.text->view()) : std::string();
  switch (p.kind) {
    case K::Call:
      return p.text ? "in this call of `" + name + "`" : "in this call";
    case K::Show:
      return "in this show rule of `" + name + "`";
    case K::Import:
      return "in this import of `" + name + "`";
    case K::Include:
      return "in this include of `" + name + "`";
  }
  return "";
}

// The lines a diagnostic prints as: `prefix` before each, the place after the message
// when `places` is set.
// A message on one line of a table: line breaks are written as "\n".
std::string one_line(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Appends the lines one diagnostic takes in a case table: the message, then its hints, then its
// trace. `places` changes the text of lines but not their number, so calling it twice gives lists
// whose lines correspond. Example with the mark "!!" and places: "!! some message @ case:1:5",
// then "!! hint: some advice". Hints carry no place in either form.
void describe(const EvalWorld& world, const SourceDiagnostic& d, std::string_view mark, bool places,
              std::vector<std::string>& out) {
  std::string line = std::string(mark) + " " + one_line(d.message.view());
  if (places) {
    if (auto at = world.locate(d.span)) line += " @ " + *at;
  }
  out.push_back(line);
  for (const auto& h : d.hints)
    out.push_back(std::string(mark) + " hint: " + one_line(h.text.view()));
  for (const auto& t : d.trace) {
    std::string tl = std::string(mark) + " trace: " + trace_text(t.point);
    if (places) {
      if (auto at = world.locate(t.span)) tl += " @ " + *at;
    }
    out.push_back(tl);
  }
}

// The form for a reader: the place comes first, and line breaks in the message are kept, unlike in
// describe(). A diagnostic that cannot be located starts directly with "error: " or "warning: ".
void print_diagnostic(std::ostream& os, const EvalWorld& world, const SourceDiagnostic& d) {
  const bool error = d.severity == library::Severity::Error;
  const auto at = world.locate(d.span);
  os << (at ? *at + ": " : std::string()) << (error ? "error: " : "warning: ") << d.message.view()
     << '\n';
  for (const auto& h : d.hints) os << "  hint: " << h.text.view() << '\n';
  for (const auto& t : d.trace) {
    const auto tat = world.locate(t.span);
    os << "  trace: " << (tat ? *tat + ": " : std::string()) << trace_text(t.point) << '\n';
  }
}

// Warnings go to the error stream, so standard output holds just the value or the errors. Returns
// the exit code.
int report(const EvalWorld& world, const Outcome& o) {
  for (const auto& w : o.warnings) print_diagnostic(std::cerr, world, w);
  if (o.repr) {
    std::cout << *o.repr << '\n';
    return 0;
  }
  for (const auto& e : o.errors) print_diagnostic(std::cout, world, e);
  return 1;
}

// One entry of a case table: its source lines and the result lines that follow them.
struct Case {
  std::size_t line = 0;  // where its source starts, 1-based
  SyntaxMode mode = SyntaxMode::Code;
  bool document = false;  // compiled as a whole document rather than evaluated
  std::string source;
  std::vector<std::string> expected;
};

// Whether an expected line ends in " @ NAME:LINE:COL".
bool has_place(std::string_view l) {
  // Checks the form, not whether the place exists. In "!! bad @ case:2:5" the text after the last
  // " @ " is "case:2:5"; its colons at 4 and 6 leave the digits "2" and "5", so it has a place. In
  // "=> \"a @ b\"" there are no colons, so it has none.
  const auto at = l.rfind(" @ ");
  if (at == std::string_view::npos) return false;
  const std::string_view place = l.substr(at + 3);
  const auto col = place.rfind(':');
  // The test for 0 is needed as well: the next search starts at col - 1, which would wrap around.
  if (col == std::string_view::npos || col == 0) return false;
  const auto line = place.rfind(':', col - 1);
  if (line == std::string_view::npos || line == 0) return false;
  const auto digits = [](std::string_view d) {
    return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return digits(place.substr(line + 1, col - line - 1)) && digits(place.substr(col + 1));
}

// These marks end a case's source wherever they start a line, so the source itself cannot hold
// such a line.
bool is_expectation(std::string_view l) {
  return l.starts_with("=> ") || l.starts_with("!! ") || l.starts_with("~~ ");
}

// Reads the table line by line. Source lines gather in `current` until the first expected line;
// the next line that is not an expected one closes the case. A "-- code", "-- markup" or "--
// document" line sets the kind for the cases after it until another such line. Blank lines, "///"
// lines and these headings are special only between cases; inside a source they are part of it.
std::vector<Case> read_cases(std::istream& in) {
  std::vector<Case> cases;
  std::optional<Case> current;
  SyntaxMode mode = SyntaxMode::Code;
  bool document = false;
  std::string l;
  std::size_t n = 0;
  auto close = [&] {
    // Moving out of an optional leaves it engaged, so the reset is what marks that no case is
    // open.
    if (current) cases.push_back(std::move(*current));
    current.reset();
  };
  while (std::getline(in, l)) {
    ++n;
    if (is_expectation(l)) {
      // An expected line with no case open starts one with an empty source. This also happens
      // after a blank line between two expected lines: the blank closes the case, and the second
      // line becomes a case of its own.
      if (!current) current = Case{n, mode, document, "", {}};
      current->expected.push_back(l);
      continue;
    }
    if (current && !current->expected.empty()) close();
    if (!current) {
      if (l.empty() || l.starts_with("///")) continue;
      if (l == "-- code" || l == "-- markup" || l == "-- document") {
        mode = l == "-- code" ? SyntaxMode::Code : SyntaxMode::Markup;
        document = l == "-- document";
        continue;
      }
      current = Case{n, mode, document, "", {}};
    }
    current->source += l;
    current->source += '\n';
  }
  // The last case has no following line to close it.
  close();
  return cases;
}

int run_cases(EvalWorld& world, const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "morvane-dev: cannot read " << path << '\n';
    return 2;
  }
  const auto cases = read_cases(in);
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Trailing newlines are not part of a case's source.
    std::string text = c.source;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // The index is the snippet number, so each case has its own id and its spans are not mistaken
    // for those of an earlier case.
    auto snippet = world.add("case", text, c.mode, i);
    const Outcome o = c.document ? run_document(world, snippet->id)
                                 : run(world, world.library(), snippet.get(), nullptr, c.mode);
    // Two versions of the same output, without and with places. Each step below adds as many lines
    // to one as to the other, so index k means the same line in both.
    std::vector<std::string> got;
    std::vector<std::string> got_placed;
    if (o.repr) {
      got.push_back("=> " + *o.repr);
      got_placed.push_back(got.back());
    }
    if (o.attempts) {
      got.push_back("=> attempts: " + std::to_string(*o.attempts));
      got_placed.push_back(got.back());
    }
    for (const auto& e : o.errors) {
      describe(world, e, "!!", false, got);
      describe(world, e, "!!", true, got_placed);
    }
    for (const auto& w : o.warnings) {
      describe(world, w, "~~", false, got);
      describe(world, w, "~~", true, got_placed);
    }
    // The counts are compared first, which keeps got[k] in range below and makes an unexpected
    // extra warning a mismatch too. The lines must also agree in order: the value, the attempts,
    // errors, then warnings.
    bool same = got.size() == c.expected.size();
    for (std::size_t k = 0; same && k < got.size(); ++k) {
      // A place is compared only where the table gives one.
      const bool placed = has_place(c.expected[k]);
      same = (placed ? got_placed[k] : got[k]) == c.expected[k];
    }
    if (!same) {
      ++mismatches;
      std::cout << path << ":" << c.line << ": mismatch\n  expected:\n";
      for (const auto& e : c.expected) std::cout << "    " << e << '\n';
      std::cout << "  got:\n";
      // Printed with places even where the table gives none, so they can be read off the report.
      for (const auto& g : got_placed) std::cout << "    " << g << '\n';
    }
  }
  std::cout << cases.size() << " cases, " << mismatches << " mismatches\n";
  return mismatches == 0 ? 0 : 1;
}

// The options both commands read their world from: its root and its inputs.
struct WorldArgs {
  std::filesystem::path root = ".";
  // Tells a given "." from the default, since without --root the world is rooted in the file's
  // folder.
  bool root_given = false;
  library::Dict inputs;
  std::vector<std::filesystem::path> font_dirs;  // for the commands that lay out
  library::Features features;
};

// No leaves the argument to the command's own parser; Bad means the message is already printed and
// the command should exit with 2.
enum class Taken { No, Yes, Bad };

// Reads argv[i] (and its value, moving i past it) when it is a world option; Bad after
// a message. `--font-path` only where `fonts` says the command takes it.
Taken take_world_arg(WorldArgs& w, int argc, char** argv, int& i, bool fonts = false) {
  const std::string_view a = argv[i];
  // World options take a value, so one in last place is not taken here. It then matches nothing in
  // the command's parser, which starts with a dash check for file names, and ends in the usage
  // message.
  if (i + 1 >= argc) return Taken::No;
  if (fonts && a == "--font-path") {
    w.font_dirs.emplace_back(argv[++i]);
    return Taken::Yes;
  }
  if (a == "--feature" || a == "--features") {
    // Both spellings of the option accept both names, and repeated options add to the set.
    const std::string_view name = argv[++i];
    if (name == "a11y-extras") {
      w.features.insert(library::Feature::PdfTables);
    } else if (name == "bundle") {
      w.features.insert(library::Feature::Asset);
    } else {
      std::cerr << "morvane-dev: unknown feature " << name << " (known: a11y-extras, bundle)\n";
      return Taken::Bad;
    }
    return Taken::Yes;
  }
  if (a == "--root") {
    w.root = argv[++i];
    w.root_given = true;
    return Taken::Yes;
  }
  if (a == "--input") {
    // The value moves i forward even when it is rejected; the caller stops on Bad, so that does
    // not matter.
    if (auto added = devworld::add_input(w.inputs, argv[++i]); !added) {
      std::cerr << "morvane-dev: " << added.error() << '\n';
      return Taken::Bad;
    }
    return Taken::Yes;
  }
  return Taken::No;
}

// The developer world over `file`'s folder (or `root`), or none after a message.
std::unique_ptr<EvalWorld> make_world(const std::optional<std::string>& file,
                                      std::filesystem::path root, bool root_given,
                                      library::Dict inputs,
                                      std::optional<std::filesystem::path> packages = std::nullopt,
                                      std::optional<library::Datetime> today = std::nullopt,
                                      std::vector<std::filesystem::path> font_dirs = {},
                                      library::Features features = {}) {
  // Used when no file is given, as for `-e` and `--cases`, where the text to run comes from a
  // snippet.
  std::string main = "/main.mrv";
  if (file) {
    // The main file is named by its path from the root. `docs/a.mrv` without --root gives the root
    // "docs" and the main file "/a.mrv"; with `--root .` the main file is "/docs/a.mrv". A bare
    // `a.mrv` has no parent path, so "." stands for its folder.
    if (!root_given)
      root = std::filesystem::path(*file).parent_path().empty()
                 ? "."
                 : std::filesystem::path(*file).parent_path();
    std::error_code ec;
    const auto rel = std::filesystem::relative(*file, root, ec);
    // A relative path that begins with ".." leaves the root, and an empty one means that none
    // could be formed; either way the file could not be named inside the world.
    if (ec || rel.empty() || *rel.begin() == "..") {
      std::cerr << "morvane-dev: " << *file << " is not inside the root\n";
      return nullptr;
    }
    // generic_string writes forward slashes on every platform, as virtual paths need.
    main = "/" + rel.generic_string();
  }
  devworld::DevWorldOptions options;
  options.root = root;
  options.main = main;
  options.inputs = std::move(inputs);
  options.packages = std::move(packages);
  options.today = today;
  options.fonts = std::move(font_dirs);
  options.features = std::move(features);
  auto dev = devworld::DevWorld::create(std::move(options));
  if (!dev) {
    std::cerr << "morvane-dev: " << dev.error() << '\n';
    return nullptr;
  }
  return std::make_unique<EvalWorld>(std::move(*dev));
}

}  // namespace

int eval_command(int argc, char** argv) {
  std::optional<std::string> expr, file, cases;
  WorldArgs where;
  SyntaxMode mode = SyntaxMode::Markup;
  bool mode_given = false;
  std::optional<std::filesystem::path> packages;
  std::optional<std::string_view> today;
  std::vector<std::filesystem::path> font_dirs;
  for (int i = 2; i < argc; ++i) {
    // Tried first, so the branches below see just the arguments that are not world options. i may
    // have moved past a value here.
    if (const Taken t = take_world_arg(where, argc, argv, i); t != Taken::No) {
      if (t == Taken::Bad) return 2;
      continue;
    }
    const std::string_view a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "-e" && has_value) {
      expr = argv[++i];
    } else if (a == "--cases" && has_value) {
      cases = argv[++i];
    } else if (a == "--mode" && has_value) {
      auto m = syntax::syntax_mode_from_str(argv[++i]);
      if (!m) {
        std::cerr << kUsage;
        return 2;
      }
      mode = *m;
      mode_given = true;
    } else if (a == "--today" && has_value) {
      today = argv[++i];
    } else if (a == "--font-path" && has_value) {
      // take_world_arg is called without its `fonts` flag in this command, so the option arrives
      // here.
      font_dirs.emplace_back(argv[++i]);
    } else if (a == "--packages" && has_value) {
      packages = std::filesystem::path(argv[++i]);
    } else if (a == "--engine-version" && has_value) {
      auto v = syntax::PackageVersion::from_str(argv[++i]);
      if (!v) {
        std::cerr << "morvane-dev: " << v.error() << '\n';
        return 2;
      }
      // Before the world builds its library, whose `sys.version` reports it too.
      utils::replace_version(v->major, v->minor, v->patch);
    } else if (!a.starts_with("-") && !file) {
      file = std::string(a);
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  // Exactly one of the three inputs must be given. A mode applies to a file alone, since an
  // expression is code and a table sets its own modes.
  if ((expr ? 1 : 0) + (file ? 1 : 0) + (cases ? 1 : 0) != 1 || (mode_given && !file)) {
    std::cerr << kUsage;
    return 2;
  }
  // An explicit --today and the environment's SOURCE_DATE_EPOCH are both handed over, and the
  // result may be an error, as for a malformed date.
  auto date = devworld::fixed_today(today, std::getenv("SOURCE_DATE_EPOCH"));
  if (!date) {
    std::cerr << "morvane-dev: " << date.error() << '\n';
    return 2;
  }
  auto world =
      make_world(file, where.root, where.root_given, std::move(where.inputs), std::move(packages),
                 *date, std::move(font_dirs), std::move(where.features));
  if (!world) return 2;
  if (cases) return run_cases(*world, *cases);
  if (expr) {
    // The name shows in places, so an error at the start reads "<expr>:1:1".
    auto snippet = world->add("<expr>", *expr, SyntaxMode::Code, 0);
    return report(*world, run(*world, world->library(), snippet.get(), nullptr, SyntaxMode::Code));
  }
  auto src = world->source(world->main());
  if (!src) {
    std::cout << "error: " << src.error().message() << '\n';
    return 1;
  }
  // run() evaluates code from a snippet's tree, so the file's text is copied into one. It gets the
  // path as typed for its name, which is what its diagnostics show.
  if (mode == SyntaxMode::Code) {
    auto snippet = world->add(*file, std::string(src->text()), SyntaxMode::Code, 0);
    return report(*world, run(*world, world->library(), snippet.get(), nullptr, SyntaxMode::Code));
  }
  return report(*world, run(*world, world->library(), nullptr, &*src, mode));
}

}  // namespace morvane::dev

namespace morvane::dev {

// Containers a realized pair holds directly: the box or block itself, or those among the
// children of a grouping (a paragraph's boxes), without looking inside their bodies.
std::vector<const library::Content*> containers_in(const library::Content& top) {
  // Walks the content with an explicit stack and returns pointers into `top`, valid as long as
  // that content is. A box or block ends the walk on its branch, so its own body is not searched.
  std::vector<const library::Content*> found, stack{&top};
  while (!stack.empty()) {
    const library::Content* c = stack.back();
    stack.pop_back();
    // A start tag holds a copy of the element it stands before, which is listed there.
    if (c->is<library::TagElem>()) continue;
    if (c->is<library::BoxElem>() || c->is<library::BlockElem>()) {
      found.push_back(c);
      continue;
    }
    std::vector<const library::Content*> kids;
    // The element's table calls back once for each child. The callback is a plain function pointer
    // without captures, so the list travels through the void pointer.
    c->elem().table().children(*c, &kids, [](void* ctx, const library::Content& child) {
      static_cast<std::vector<const library::Content*>*>(ctx)->push_back(&child);
    });
    // Pushed in reverse, so the first child is popped first and the containers come out in
    // document order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return found;
}

std::optional<library::Content> container_body(const library::Content& c) {
  // The body is an optional within an optional: unset, or set to none. value_or folds both into no
  // body.
  if (c.is<library::BoxElem>()) return c.elem_data<library::BoxElem>().body.value_or(std::nullopt);
  const auto& body = c.elem_data<library::BlockElem>().body;
  if (body && *body) {
    // A block's body may also be a layout callback. That holds no content to realize yet, so it
    // counts as no body.
    if (const auto* content = std::get_if<library::Content>(&(*body)->v)) return *content;
  }
  return std::nullopt;
}

// What layout will realize of each container's body, as a fragment under the container's
// styles, listed after the pairs; nested containers are listed to a fixed depth.
bool list_container_bodies(const std::vector<library::RealizedPair>& pairs, library::Engine& engine,
                           const library::Library& lib, const EvalWorld& world, int depth,
                           std::string& out) {
  // With a limit of 8, a container found at depth 7 is still named, but its body is shown as "..".
  constexpr int kMaxDepth = 8;
  bool ok = true;
  for (const auto& p : pairs) {
    for (const library::Content* c : containers_in(*p.content)) {
      const auto body = container_body(*c);
      if (!body) continue;
      const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
      const std::string at = world.locate(c->span()).value_or("");
      out += indent + std::string(c->elem().name()) + (at.empty() ? "" : " @ " + at) + " holds:\n";
      if (depth + 1 >= kMaxDepth) {
        out += indent + "  ..\n";
        continue;
      }
      // A locator and arenas of its own for each body. The arenas hold what `inner` points to, so
      // they must last through the recursive call at the end of this round.
      library::SplitLocator locator;
      library::Arenas arenas;
      bool block = false;
      auto inner = lib.routines.realize(library::RealizationKind{library::RealizeFragment{&block}},
                                        engine, locator, arenas, *body, p.styles);
      if (!inner) {
        // Errors become part of the listing at the spot where the body would stand, and the
        // remaining containers are still listed. The false result makes the command exit with 1.
        for (const auto& e : inner.error()) {
          std::ostringstream msg;
          print_diagnostic(msg, world, e);
          out += msg.str();
        }
        ok = false;
        continue;
      }
      std::string listing = realize::describe(
          *inner, [&](library::Span s) { return world.locate(s).value_or(""); }, &engine);
      // The description comes as one text, so it is split into lines again to indent each of them
      // under its container.
      std::istringstream lines(listing);
      for (std::string l; std::getline(lines, l);) out += indent + "  " + l + "\n";
      // The call stands on the left of && so that it runs even after an earlier failure; the other
      // way round, nested bodies would go missing from the listing.
      ok = list_container_bodies(*inner, engine, lib, world, depth + 1, out) && ok;
    }
  }
  return ok;
}

namespace {

// Evaluates the main file of `world` and realizes it as one document, then hands the
// engine, the sink and the realized pairs (or the realization's errors) to `then`, whose
// result is the exit code; a failure before realization is reported here and exits 1.
// The engine and the pairs point into this frame, so the commands work inside it.
template <class Then>
int realize_document(const EvalWorld& world, Then then, bool settled = false) {
  auto src = world.source(world.main());
  if (!src) {
    std::cout << "error: " << src.error().message() << '\n';
    return 1;
  }
  const library::Library& lib = world.library();
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink(sink);
  const memo::Tracked<library::World> tracked_world(world);
  const library::Traced traced;
  const library::Route route;
  auto m = eval::eval(tracked_world, lib, memo::Tracked<library::Traced>(traced), tracked_sink,
                      memo::Tracked<library::Route>(route), *src);
  if (!m) {
    // The sink is shown on this early exit because `then` will not run. On the later path the
    // callback prints it, since its own work may add to it.
    for (const auto& w : sink.warning_list()) print_diagnostic(std::cerr, world, w);
    for (const auto& e : m.error()) print_diagnostic(std::cout, world, e);
    return 1;
  }
  const library::Content content = library::module_content(std::move(*m));
  // Settled: numbers, counters and queries read as the compile loop leaves them; a
  // document that does not compile is realized once, with nothing to introspect.
  std::optional<compile::CompileResult<layout::PagedDocument>> compiled;
  // Compiles the whole document once more than the realization needs, just for its final
  // introspector. Diagnostics of this run are not printed; the evaluation and realization here
  // report theirs.
  if (settled) compiled.emplace(compile::compile<layout::PagedDocument>(world));
  const library::EmptyIntrospector none;
  // The cast gives both branches the base type, so the reference binds to the existing object and
  // no copy is made. `compiled` owns the settled introspector and has to outlive the engine.
  const library::Introspector& introspector =
      compiled && compiled->output
          ? static_cast<const library::Introspector&>(*compiled->output->introspector)
          : none;
  library::Engine engine(tracked_world, &lib, memo::Tracked<library::Introspector>(introspector),
                         memo::Tracked<library::Traced>(traced), tracked_sink, library::Route());
  library::SplitLocator locator;
  library::Arenas arenas;
  library::DocumentInfo info;
  const library::StyleChain root_chain;
  if (lib.routines.realize == nullptr) {
    std::cout << "error: realization is not installed\n";
    return 1;
  }
  auto pairs = lib.routines.realize(library::RealizationKind{library::RealizeDocument{&info}},
                                    engine, locator, arenas, content, root_chain);
  // `pairs` may hold errors instead of a list, so each callback checks it before use. Nothing
  // taken from it may be kept after the callback returns, since the arenas end with this function.
  return then(engine, sink, pairs);
}

}  // namespace

int realize_command(int argc, char** argv) {
  constexpr const char* kRealizeUsage =
      "usage: morvane-dev realize FILE [--text | --grids] [--root DIR] [--input KEY=VALUE]...\n";
  std::optional<std::string> file;
  bool text = false;
  bool grids = false;
  WorldArgs where;
  for (int i = 2; i < argc; ++i) {
    if (const Taken t = take_world_arg(where, argc, argv, i); t != Taken::No) {
      if (t == Taken::Bad) return 2;
      continue;
    }
    const std::string_view a = argv[i];
    if (a == "--text") {
      text = true;
    } else if (a == "--grids") {
      grids = true;
    } else if (!a.starts_with("-") && !file) {
      file = std::string(a);
    } else {
      std::cerr << kRealizeUsage;
      return 2;
    }
  }
  if (!file) {
    std::cerr << kRealizeUsage;
    return 2;
  }
  auto world = make_world(file, where.root, where.root_given, std::move(where.inputs));
  if (!world) return 2;
  return realize_document(
      *world,
      [&](library::Engine& engine, library::Sink& sink, auto& pairs) {
        // The sink is printed before the result is looked at, so warnings and delayed errors
        // appear even when realization fails.
        for (const auto& w : sink.warning_list()) print_diagnostic(std::cerr, *world, w);
        for (const auto& e : sink.delayed()) print_diagnostic(std::cout, *world, e);
        if (!pairs) {
          for (const auto& e : pairs.error()) print_diagnostic(std::cout, *world, e);
          return 1;
        }
        if (text) {
          // Comes before the grids branch and returns, so with both flags the text listing is
          // printed. Delayed errors do not hold back the listing, but they turn the exit code into
          // 1.
          std::cout << text_listing(*pairs);
          return sink.delayed().empty() ? 0 : 1;
        }
        if (grids) {
          // Each grid's and table's resolved cell grid, in document order.
          for (const auto& pair : *pairs) {
            // Starts as the pair's own content and is redirected to the captured element when that
            // is wrapped in a block.
            const library::Content* shown = pair.content;
            // The paged rules wrap a grid into a block that holds it for its layout.
            if (shown->is<library::BlockElem>()) {
              const auto& body = shown->elem_data<library::BlockElem>().body;
              if (body && *body) {
                if (const auto* multi = std::get_if<library::BlockMultiCallback>(&(**body).v))
                  shown = &multi->captured;
              }
            }
            const library::Content& c = *shown;
            // Two levels of absence: a null pointer means the element is neither a grid nor a
            // table and is skipped; an empty optional means its grid was not resolved, so the
            // heading is printed with no cells below it.
            const std::optional<library::CellGridHandle>* handle = nullptr;
            if (c.is<library::GridElem>()) handle = &c.elem_data<library::GridElem>().grid;
            if (c.is<library::TableElem>()) handle = &c.elem_data<library::TableElem>().grid;
            if (handle == nullptr) continue;
            std::cout << c.elem().table().name << " @ " << world->locate(c.span()).value_or("")
                      << '\n';
            if (*handle && (*handle)->grid) std::cout << (*handle)->grid->describe();
          }
          return sink.delayed().empty() ? 0 : 1;
        }
        std::cout << realize::describe(
            *pairs, [&](library::Span s) { return world->locate(s).value_or(""); }, &engine);
        // The bodies are gathered in a string, so errors found in them stand inside the listing,
        // and the exit code can take them into account.
        std::string bodies;
        const bool bodies_ok =
            list_container_bodies(*pairs, engine, world->library(), *world, 0, bodies);
        std::cout << bodies;
        // Reads as (no delayed errors and bodies_ok) ? 0 : 1, since && binds tighter than the
        // conditional.
        return sink.delayed().empty() && bodies_ok ? 0 : 1;
      },
      /*settled=*/true);
}

int math_command(int argc, char** argv) {
  constexpr const char* kMathUsage = "usage: morvane-dev math FILE [--root DIR] [--json]\n";
  std::optional<std::string> file;
  bool json = false;
  WorldArgs where;
  for (int i = 2; i < argc; ++i) {
    if (const Taken t = take_world_arg(where, argc, argv, i); t != Taken::No) {
      if (t == Taken::Bad) return 2;
      continue;
    }
    const std::string_view a = argv[i];
    if (a == "--json") {
      json = true;
    } else if (!a.starts_with("-") && !file) {
      file = std::string(a);
    } else {
      std::cerr << kMathUsage;
      return 2;
    }
  }
  if (!file) {
    std::cerr << kMathUsage;
    return 2;
  }
  auto world = make_world(file, where.root, where.root_given, std::move(where.inputs));
  if (!world) return 2;
  // Runs without `settled`, so the equations are resolved with an introspector that has nothing to
  // find.
  return realize_document(*world, [&](library::Engine& engine, library::Sink& sink, auto& pairs) {
    if (!pairs) {
      for (const auto& w : sink.warning_list()) print_diagnostic(std::cerr, *world, w);
      for (const auto& e : pairs.error()) print_diagnostic(std::cout, *world, e);
      return 1;
    }
    std::string out;
    std::vector<SourceDiagnostic> errors;
    // Errors are collected rather than printed at once, so that they come after the warnings and
    // the delayed errors.
    const bool ok = list_equations(
        out, engine, *pairs, [&](library::Span s) { return world->locate(s).value_or(""); }, json,
        [&](const SourceDiagnostic& e) { errors.push_back(e); });
    // Resolution warnings land in the sink after realization's own.
    for (const auto& w : sink.warning_list()) print_diagnostic(std::cerr, *world, w);
    for (const auto& e : sink.delayed()) print_diagnostic(std::cout, *world, e);
    for (const auto& e : errors) print_diagnostic(std::cout, *world, e);
    // The listing is held back unless everything succeeded, so standard output has either a
    // complete listing or errors, not a mixture.
    if (!ok || !sink.delayed().empty()) return 1;
    std::cout << out;
    return 0;
  });
}

int images_command(int argc, char** argv) {
  constexpr const char* kImagesUsage = "usage: morvane-dev images FILE [--root DIR] [--dump DIR]\n";
  std::optional<std::string> file;
  std::optional<std::filesystem::path> dump;
  WorldArgs where;
  for (int i = 2; i < argc; ++i) {
    if (const Taken t = take_world_arg(where, argc, argv, i); t != Taken::No) {
      if (t == Taken::Bad) return 2;
      continue;
    }
    const std::string_view a = argv[i];
    if (a == "--dump" && i + 1 < argc) {
      dump = argv[++i];
    } else if (!a.starts_with("-") && !file) {
      file = std::string(a);
    } else {
      std::cerr << kImagesUsage;
      return 2;
    }
  }
  if (!file) {
    std::cerr << kImagesUsage;
    return 2;
  }
  auto world = make_world(file, where.root, where.root_given, std::move(where.inputs));
  if (!world) return 2;
  return realize_document(*world, [&](library::Engine& engine, library::Sink& sink, auto& pairs) {
    if (!pairs) {
      for (const auto& e : pairs.error()) print_diagnostic(std::cout, *world, e);
      return 1;
    }
    if (dump) {
      std::error_code ec;
      std::filesystem::create_directories(*dump, ec);
    }
    // An image whose span cannot be located is shown with "?". The result is combined with the
    // sink below, so an image that fails and a delayed error both give exit code 1.
    const bool all = describe_images(
        std::cout, engine, *pairs, [&](library::Span s) { return world->locate(s).value_or("?"); },
        dump);
    // Warnings go to standard output here, after the listing, whereas the other commands send them
    // to the error stream.
    for (const auto& w : sink.warning_list()) print_diagnostic(std::cout, *world, w);
    for (const auto& e : sink.delayed()) print_diagnostic(std::cout, *world, e);
    return all && sink.delayed().empty() ? 0 : 1;
  });
}

int svg_command(int argc, char** argv) {
  constexpr const char* kSvgUsage =
      "usage: morvane-dev svg FILE [--root DIR] [--font-path DIR]... [--family F]... [--pdf OUT]\n";
  std::optional<std::string> file;
  std::optional<std::string> pdf_out;
  std::vector<std::string> families;
  bool family_given = false;
  WorldArgs where;
  for (int i = 2; i < argc; ++i) {
    // The last argument lets the shared parser take --font-path, which ends up in where.font_dirs.
    if (const Taken t = take_world_arg(where, argc, argv, i, true); t != Taken::No) {
      if (t == Taken::Bad) return 2;
      continue;
    }
    const std::string_view a = argv[i];
    if (a == "--family" && i + 1 < argc) {
      families.emplace_back(argv[++i]);
      family_given = true;
    } else if (a == "--pdf" && i + 1 < argc && !pdf_out) {
      pdf_out = std::string(argv[++i]);
    } else if (!a.starts_with("-") && !file) {
      file = std::string(a);
    } else {
      std::cerr << kSvgUsage;
      return 2;
    }
  }
  if (!file) {
    std::cerr << kSvgUsage;
    return 2;
  }
  auto world = make_world(file, where.root, where.root_given, library::Dict{}, std::nullopt,
                          std::nullopt, std::move(where.font_dirs));
  if (!world) return 2;
  // Without --family, the families text takes when nothing is set.
  if (!family_given)
    for (const auto& f : library::text::fallback_families()) families.emplace_back(f.as_str());
  // The SVG file is the world's main file, but it is read as bytes and not evaluated. Its id is
  // passed along with the data.
  const syntax::FileId id = world->main();
  auto data = world->file(id);
  if (!data) {
    std::cout << "error: " << data.error().message() << '\n';
    return 1;
  }
  const memo::Tracked<library::World> tracked(*world);
  auto image = library::image::SvgImage::with_fonts_images(*data, tracked, families, id);
  if (!image) {
    const auto& e = image.error();
    std::cout << "error";
    if (e.position) {
      // Other kinds of position are not printed. Line and column are stored from 0 and shown from
      // 1.
      if (const auto* at = std::get_if<library::ReportTextPos::AtLineCol>(&e.position->v))
        std::cout << " at " << at->line_col.line + 1 << ":" << at->line_col.col + 1;
    }
    std::cout << ": " << e.message.view() << '\n';
    return 1;
  }
  // Writing a PDF replaces the listing, and its result is the exit code.
  if (pdf_out) return write_svg_pdf(image->tree(), *pdf_out, std::cerr);
  const auto h = image->font_hash();
  // Two 64-bit halves of 16 hex digits each need 32 characters and the terminator, which fit in
  // 40.
  char hash[40];
  std::snprintf(hash, sizeof hash, "%016llx%016llx", static_cast<unsigned long long>(h.hi),
                static_cast<unsigned long long>(h.lo));
  std::cout << "font hash " << hash << '\n' << svg::describe(image->tree());
  return 0;
}

int query_command(int argc, char** argv) {
  constexpr const char* kQueryUsage =
      "usage: morvane-dev query FILE SELECTOR [--field NAME] [--one] [--root DIR] "
      "[--input KEY=VALUE]...\n";
  std::optional<std::string> file, selector, field;
  bool one = false;
  WorldArgs where;
  for (int i = 2; i < argc; ++i) {
    if (const Taken t = take_world_arg(where, argc, argv, i); t != Taken::No) {
      if (t == Taken::Bad) return 2;
      continue;
    }
    const std::string_view a = argv[i];
    if (a.empty()) continue;  // what a test harness passes for an absent option
    if (a == "--one") {
      one = true;
    } else if (a == "--field" && i + 1 < argc) {
      field = argv[++i];
    } else if (!a.starts_with("--") && !file) {
      // The first bare word is the file and the second the selector. A third one, or an unknown
      // word that starts with two dashes, gets the usage message.
      file = std::string(a);
    } else if (!a.starts_with("--") && !selector) {
      selector = std::string(a);
    } else {
      std::cerr << kQueryUsage;
      return 2;
    }
  }
  if (!file || !selector) {
    std::cerr << kQueryUsage;
    return 2;
  }
  auto world = make_world(file, where.root, where.root_given, std::move(where.inputs));
  if (!world) return 2;
  // Queries need the introspector that a finished compile leaves behind, so a document that fails
  // to compile ends here with its errors.
  auto result = compile::compile<layout::PagedDocument>(*world);
  for (const auto& w : result.warnings) print_diagnostic(std::cerr, *world, w);
  if (!result.output) {
    for (const auto& e : result.output.error()) print_diagnostic(std::cout, *world, e);
    return 1;
  }
  // The selector is code, evaluated on its own: `heading`, `<intro>`, `metadata`.
  auto snippet = world->add("selector", *selector, SyntaxMode::Code, 0);
  // The selector gets a sink of its own, so its warnings are not mixed up with those of the
  // document, which are already printed.
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink(sink);
  const memo::Tracked<library::World> tracked_world(*world);
  auto value = eval::eval_code_tree(tracked_world, world->library(), tracked_sink, snippet->tree);
  for (const auto& w : sink.warning_list()) print_diagnostic(std::cerr, *world, w);
  if (!value) {
    for (const auto& e : value.error()) print_diagnostic(std::cout, *world, e);
    return 1;
  }
  // The value must convert to something that can be searched for. A code value that evaluates well
  // but is no such selector, like a number, fails here.
  auto target = library::Cast<library::LocatableSelector>::from(*value);
  if (!target) {
    std::cout << "error: " << target.error().message().view() << '\n';
    // The message is printed above, and the remaining parts, from index 1 on, are its hints.
    for (std::size_t h = 1; h < target.error().parts().size(); ++h)
      std::cout << "  hint: " << target.error().parts()[h].view() << '\n';
    return 1;
  }
  const library::Introspector& introspector = *result.output->introspector;
  library::ContentList matches;
  if (one) {
    auto found = introspector.query_unique(target->selector);
    if (!found) {
      std::cout << "error: " << found.error().view() << '\n';
      return 1;
    }
    // Wrapped in a list, so that one match and many share the loop below.
    matches = library::ContentList({*found});
  } else {
    matches = introspector.query(target->selector);
  }
  for (const auto& m : matches) {
    if (!field) {
      std::cout << library::repr(library::Value(m)) << '\n';
      continue;
    }
    // Checked match by match: lines for earlier matches are already printed when a later one lacks
    // the field and the command exits with 1.
    auto v = m.field_by_name(*field);
    if (!v) {
      std::cout << "error: " << m.elem().name() << " does not have field \"" << *field << "\"\n";
      return 1;
    }
    std::cout << library::repr(*v) << '\n';
  }
  return 0;
}

namespace {

// A length in points with three decimals: 12.34567 prints as 12.346. Negative zero compares equal
// to 0 and is replaced, so it prints as 0.000 and not -0.000.
std::string pt(library::Abs a) {
  char buf[64];
  const double v = a.to_pt();
  std::snprintf(buf, sizeof buf, "%.3f", v == 0 ? 0.0 : v);
  return buf;
}

// Locations are hashes that depend on the file's path; the listing numbers them in the
// order they first occur instead, so a start and its end tag share a number.
struct LocationNames {
  std::unordered_map<library::Location, std::size_t, library::LocationKey> seen;
  std::string operator()(library::Location l) {
    // The size is read before the insertion, so the first location becomes #1 and the next new one
    // #2. For a known location emplace changes nothing and returns the number it has. One object
    // has to serve the whole listing, which is why it is passed by reference.
    const auto [it, fresh] = seen.emplace(l, seen.size() + 1);
    return "#" + std::to_string(it->second);
  }
};

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// A link's destination: the URL quoted, a page position, or the target's location name.
template <class Name>
std::string destination_text(const library::Destination& d, Name& name_of) {
  // Tries the URL and the page position, then takes the rest as a location; std::get would throw
  // if the destination held something else.
  if (const auto* u = std::get_if<library::Url>(&d.v)) return "url " + json_string(u->view());
  if (const auto* p = std::get_if<library::PagedPosition>(&d.v))
    return "page " + std::to_string(p->page) + " at (" + pt(p->point.x) + ", " + pt(p->point.y) +
           ")";
  return "location " + name_of(std::get<library::Location>(d.v));
}

std::string fill_text(const layout::Page& page) {
  // Three states are told apart: left to the default, explicitly without a fill, and a paint.
  if (page.fill.is_auto()) return "auto";
  if (!page.fill.custom_value()) return "none";
  return library::repr(library::Cast<library::Paint>::into(*page.fill.custom_value()));
}

std::string transform_text(const library::Transform& t) {
  if (t.is_identity()) return "identity";
  char buf[160];
  // Written in the order of an SVG matrix: the two terms for x, the two for y, then the offsets.
  // Scales and skews are plain numbers, the offsets are in points.
  std::snprintf(buf, sizeof buf, "[%g %g %g %g %s %s]", t.sx.v, t.ky.v, t.kx.v, t.sy.v,
                pt(t.tx).c_str(), pt(t.ty).c_str());
  return buf;
}

std::string paint_text(const std::optional<library::Paint>& p) {
  if (!p) return "none";
  return library::repr(library::Cast<library::Paint>::into(*p));
}

// The thickness and the paint: what tells strokes apart in a listing.
std::string stroke_text(const std::optional<library::FixedStroke>& s) {
  if (!s) return "none";
  std::string out = pt(s->thickness) + "pt " + paint_text(s->paint);
  // The pattern itself is not listed, and an empty dash array counts as a solid line.
  if (s->dash && !s->dash->array.empty()) out += " dashed";
  return out;
}

// A rectangle's own size; the tight box of a curve or a line.
struct ShapeFacts {
  const char* geometry;
  library::Size size;
};
ShapeFacts shape_facts(const library::Shape& shape) {
  using library::Geometry;
  // A rectangle states its size directly. For the others the size is the extent of the bounding
  // box, so a horizontal line has a height of 0.
  if (const auto* r = std::get_if<Geometry::RectSize>(&shape.geometry.v)) return {"rect", r->size};
  const library::Rect box = shape.geometry.bbox(nullptr);
  const library::Size size{box.max.x - box.min.x, box.max.y - box.min.y};
  return {std::holds_alternative<library::Curve>(shape.geometry.v) ? "curve" : "line", size};
}

const char* item_kind(const library::FrameItem& item) {
  // Indexed by the position of the alternative in FrameItem's variant, so the names must stay in
  // that order, and a new kind of item needs a name here.
  static constexpr const char* kNames[] = {"group", "text", "shape", "image", "link", "tag"};
  return kNames[item.v.index()];
}

// The frame trees, walked with an explicit stack: frames may nest deeply.
void print_frames(std::ostream& os, const EvalWorld& world, const layout::PagedDocument& doc,
                  bool json) {
  using library::FrameGroup;
  using library::TagItem;
  // The element's name, and its place if it has one. An end tag gives an empty string, since it is
  // matched to its start by the location number.
  const auto tag_element = [&](const TagItem& t) {
    if (t.kind != TagItem::Kind::Start) return std::string();
    std::string name(t.element.elem().name());
    // A link marker carries the alternative text of its link.
    if (t.element.is<library::LinkMarker>()) {
      const auto& alt = t.element.elem_data<library::LinkMarker>().alt;
      if (alt && *alt) name += " alt " + json_string((*alt)->text.view());
    }
    if (auto at = world.locate(t.element.span())) name += " @ " + *at;
    return name;
  };
  // A frame being printed and the index of its next item. The groups that enclose the current item
  // are the entries below the top.
  struct Open {
    const library::Frame* frame;
    std::size_t next;
  };
  // Declared outside the page loop, so a location keeps its number when its tags fall on different
  // pages.
  LocationNames name_of;
  if (json) os << "{\"pages\": [";
  for (std::size_t p = 0; p < doc.pages->size(); ++p) {
    const layout::Page& page = (*doc.pages)[p];
    const library::Frame& f = page.frame;
    if (json) {
      os << (p ? ",\n" : "\n") << "{\"number\": " << page.number << ", \"width\": " << pt(f.width())
         << ", \"height\": " << pt(f.height()) << ", \"fill\": " << json_string(fill_text(page))
         << ", \"bleed\": [" << pt(page.bleed.left) << ", " << pt(page.bleed.top) << ", "
         << pt(page.bleed.right) << ", " << pt(page.bleed.bottom) << "], \"items\": [";
    } else {
      // Shows the position in the document and the page's own number separately, as the two can
      // differ.
      os << "page " << p + 1 << ": " << pt(f.width()) << " x " << pt(f.height()) << " pt, number "
         << page.number << ", fill " << fill_text(page) << ", bleed " << pt(page.bleed.left) << ' '
         << pt(page.bleed.top) << ' ' << pt(page.bleed.right) << ' ' << pt(page.bleed.bottom)
         << '\n';
    }
    std::vector<Open> stack{{&f, 0}};
    while (!stack.empty()) {
      Open& top = stack.back();
      const auto items = top.frame->items();
      if (top.next == items.size()) {
        stack.pop_back();
        // Ends the item list of the frame just finished. If a frame is still open, the finished
        // one was a group, whose object closes as well; the object of a page is closed after the
        // loop.
        if (json) os << "]" << (stack.empty() ? "" : "}");
        continue;
      }
      // Read before the index moves on; it decides whether the JSON item needs a comma in front.
      const bool first = top.next == 0;
      // Advanced before the push further down, which may reallocate the stack and leave `top`
      // dangling.
      const auto& [pos, item] = items[top.next++];
      // The stack holds one entry for a page's own items, so these are indented by two spaces and
      // each group adds two more.
      const std::string indent(2 * stack.size(), ' ');
      if (json) {
        os << (first ? "" : ", ") << "{\"kind\": \"" << item_kind(item)
           << "\", \"x\": " << pt(pos.x) << ", \"y\": " << pt(pos.y);
      } else {
        os << indent << item_kind(item) << " at (" << pt(pos.x) << ", " << pt(pos.y) << ")";
      }
      if (const auto* g = std::get_if<FrameGroup>(&item.v)) {
        const library::Frame& inner = g->frame;
        const bool hard = inner.hardness() == library::FrameHardness::Hard;
        if (json) {
          os << ", \"width\": " << pt(inner.width()) << ", \"height\": " << pt(inner.height())
             << ", \"hard\": " << (hard ? "true" : "false")
             << ", \"baseline\": " << (inner.baseline() ? pt(*inner.baseline()) : "null")
             << ", \"transform\": \"" << transform_text(g->transform)
             << "\", \"clip\": " << (g->clip ? "true" : "false") << ", \"label\": "
             << (g->label ? json_string(std::string(g->label->name.resolve().view())) : "null")
             << ", \"items\": [";
        } else {
          os << " size " << pt(inner.width()) << " x " << pt(inner.height())
             << (hard ? " hard" : " soft");
          if (inner.baseline()) os << " baseline " << pt(*inner.baseline());
          if (!g->transform.is_identity()) os << " transform " << transform_text(g->transform);
          if (g->clip) os << " clipped";
          if (g->label) os << " label <" << std::string(g->label->name.resolve().view()) << ">";
          os << '\n';
        }
        // Skips the common ending below: in JSON the group's object stays open until its frame is
        // finished, and its items are printed in the coming rounds.
        stack.push_back({&inner, 0});
        continue;
      }
      if (const auto* t = std::get_if<library::TextItem>(&item.v)) {
        const library::text::TextItem& run = *t->text;
        const std::string family = run.font.font().info().family;
        if (json) {
          os << ", \"font\": " << json_string(family) << ", \"size\": " << pt(run.size)
             << ", \"glyphs\": " << run.glyphs.size() << ", \"width\": " << pt(run.width())
             << ", \"text\": " << json_string(run.text) << ", \"ids\": [";
          // Each glyph is written as [id, x advance, y advance]. The advances are stored relative
          // to the font size, so they are multiplied by it: 0.5 at 12 points is 6.000.
          for (std::size_t k = 0; k < run.glyphs.size(); ++k)
            os << (k ? ", " : "") << "[" << run.glyphs[k].id << ", "
               << pt(library::Abs::raw(run.glyphs[k].x_advance.get() * run.size.to_raw())) << ", "
               << pt(library::Abs::raw(run.glyphs[k].y_advance.get() * run.size.to_raw())) << "]";
          os << "]}";
        } else {
          os << ' ' << family << ' ' << pt(run.size) << " pt, " << run.glyphs.size()
             << " glyphs, width " << pt(run.width()) << ": " << json_string(run.text) << " ids";
          for (const auto& g : run.glyphs) os << ' ' << g.id;
          os << '\n';
        }
        continue;
      }
      if (const auto* t = std::get_if<TagItem>(&item.v)) {
        const char* kind = t->kind == TagItem::Kind::Start ? "start" : "end";
        // Tags close their own object and line here, as text items do; shapes, links and images
        // share the ending below.
        if (json) {
          os << ", \"tag\": \"" << kind << "\", \"element\": " << json_string(tag_element(*t))
             << ", \"location\": \"" << name_of(t->location) << "\"}";
        } else {
          os << ' ' << kind;
          if (t->kind == TagItem::Kind::Start) os << ' ' << tag_element(*t);
          os << " location " << name_of(t->location) << '\n';
        }
        continue;
      }
      if (const auto* sh = std::get_if<library::ShapeItem>(&item.v)) {
        // These three kinds add their fields and then fall through to the closing brace or the
        // line break.
        const ShapeFacts facts = shape_facts(sh->shape);
        if (json) {
          os << ", \"geometry\": \"" << facts.geometry << "\", \"width\": " << pt(facts.size.x)
             << ", \"height\": " << pt(facts.size.y)
             << ", \"fill\": " << json_string(paint_text(sh->shape.fill))
             << ", \"stroke\": " << json_string(stroke_text(sh->shape.stroke));
        } else {
          os << ' ' << facts.geometry << ' ' << pt(facts.size.x) << " x " << pt(facts.size.y)
             << " fill " << paint_text(sh->shape.fill) << " stroke "
             << stroke_text(sh->shape.stroke);
        }
      } else if (const auto* link = std::get_if<library::LinkItem>(&item.v)) {
        const std::string to = destination_text(link->destination, name_of);
        if (json) {
          os << ", \"width\": " << pt(link->size.x) << ", \"height\": " << pt(link->size.y)
             << ", \"destination\": " << json_string(to);
        } else {
          os << " size " << pt(link->size.x) << " x " << pt(link->size.y) << " to " << to;
        }
      } else if (const auto* img = std::get_if<library::ImageItem>(&item.v)) {
        // The drawn size; the fit shows against the frame around it.
        if (json) {
          os << ", \"width\": " << pt(img->size.x) << ", \"height\": " << pt(img->size.y);
        } else {
          os << " size " << pt(img->size.x) << " x " << pt(img->size.y);
        }
      }
      if (json) {
        os << "}";
      } else {
        os << '\n';
      }
    }
    if (json) os << "}";
  }
  if (json) os << "\n]}\n";
}

}  // namespace

int compile_command(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: morvane-dev compile FILE (--frames[=json] | --lines | -o OUT.pdf) [--root DIR] "
      "[--font-path DIR]... [--input KEY=VALUE]... [--feature a11y-extras] [--features bundle]\n"
      "       with -o: [--pages 2,4-5 --untagged] [--document-id ID] [--creation-time RFC3339] "
      "[--readable]\n"
      "       [--pdf-standard a-1a..a-4e|ua-1]... [--pdf-version 1.4|1.5|1.6|1.7|2.0]\n";
  std::optional<std::string> file, out;
  bool frames = false, json = false, lines = false;
  pdf::PdfOptions options = pdf::PdfOptions::defaults();
  // Remembers that an option for PDF output was given, so that it can be refused without -o
  // instead of being ignored.
  bool pdf_option = false;
  bool ua1 = false;
  std::optional<pdfw::PdfALevel> pdfa;
  std::optional<pdfw::PdfVersion> version;
  WorldArgs where;
  for (int i = 2; i < argc; ++i) {
    if (const Taken t = take_world_arg(where, argc, argv, i, true); t != Taken::No) {
      if (t == Taken::Bad) return 2;
      continue;
    }
    const std::string_view a = argv[i];
    if (a.empty()) continue;  // what a test harness passes for an absent option
    const bool has_value = i + 1 < argc;
    if (a == "--frames") {
      frames = true;
    } else if (a == "--frames=json") {
      // Sets both flags, so the check for a single output counts it once, as --frames.
      frames = json = true;
    } else if (a == "--lines") {
      lines = true;
    } else if (a == "-o" && has_value && !out) {
      out = std::string(argv[++i]);
    } else if (a == "--pages" && has_value) {
      auto ranges = dev::parse_page_ranges(argv[++i]);
      if (!ranges) {
        std::cerr << "morvane-dev: " << ranges.error() << '\n';
        return 2;
      }
      options.exported_pages = std::move(*ranges);
      pdf_option = true;
    } else if (a == "--untagged") {
      options.tagging = false;
      pdf_option = true;
    } else if (a == "--pdf-standard" && has_value) {
      const std::string_view standard = argv[++i];
      static constexpr std::pair<std::string_view, pdfw::PdfALevel> kLevels[] = {
          {"a-1a", pdfw::PdfALevel::A1a}, {"a-1b", pdfw::PdfALevel::A1b},
          {"a-2a", pdfw::PdfALevel::A2a}, {"a-2b", pdfw::PdfALevel::A2b},
          {"a-2u", pdfw::PdfALevel::A2u}, {"a-3a", pdfw::PdfALevel::A3a},
          {"a-3b", pdfw::PdfALevel::A3b}, {"a-3u", pdfw::PdfALevel::A3u},
          {"a-4", pdfw::PdfALevel::A4},   {"a-4f", pdfw::PdfALevel::A4f},
          {"a-4e", pdfw::PdfALevel::A4e}};
      const auto* level = std::find_if(std::begin(kLevels), std::end(kLevels),
                                       [&](const auto& e) { return e.first == standard; });
      if (standard == "ua-1") {
        ua1 = true;
      } else if (level != std::end(kLevels) && (!pdfa || *pdfa == level->second)) {
        pdfa = level->second;
      } else {
        std::cerr << "morvane-dev: "
                  << (level != std::end(kLevels) ? "only one PDF/A level can be selected, not "
                                                 : "unknown PDF standard ")
                  << standard << " (a-1a, a-1b, a-2a, a-2b, a-2u, a-3a, a-3b, a-3u, a-4, a-4f, "
                  << "a-4e or ua-1)\n";
        return 2;
      }
      pdf_option = true;
    } else if (a == "--pdf-version" && has_value) {
      const std::string_view v = argv[++i];
      static constexpr std::pair<std::string_view, pdfw::PdfVersion> kVersions[] = {
          {"1.4", pdfw::PdfVersion::Pdf14},
          {"1.5", pdfw::PdfVersion::Pdf15},
          {"1.6", pdfw::PdfVersion::Pdf16},
          {"1.7", pdfw::PdfVersion::Pdf17},
          {"2.0", pdfw::PdfVersion::Pdf20}};
      const auto* found = std::find_if(std::begin(kVersions), std::end(kVersions),
                                       [&](const auto& e) { return e.first == v; });
      if (found == std::end(kVersions)) {
        std::cerr << "morvane-dev: unknown PDF version " << v << " (1.4, 1.5, 1.6, 1.7 or 2.0)\n";
        return 2;
      }
      version = found->second;
      pdf_option = true;
    } else if (a == "--document-id" && has_value) {
      options.document_id = std::string(argv[++i]);
      pdf_option = true;
    } else if (a == "--creation-time" && has_value) {
      auto t = dev::parse_rfc3339(argv[++i]);
      if (!t) {
        std::cerr << "morvane-dev: " << t.error() << '\n';
        return 2;
      }
      options.creation_time = *t;
      pdf_option = true;
    } else if (a == "--readable") {
      options.readable_output = true;
      pdf_option = true;
    } else if (!a.starts_with("-") && !file) {
      file = std::string(a);
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  // Exactly one of the frames listing, the lines listing and the PDF file must be asked for, which
  // the sum of the three flags checks.
  if (!file || int(frames) + int(lines) + int(out.has_value()) != 1 || (pdf_option && !out)) {
    std::cerr << kUsage;
    return 2;
  }
  // Without a version: the one the PDF/A level was made for, else PDF 1.7.
  if (!version) {
    version = pdfw::PdfVersion::Pdf17;
    // Depends on the order of the enum's values: levels up to A1b get PDF 1.4, and A4 and those
    // after it get 2.0. A level in between, like a-2b, keeps 1.7. An explicit --pdf-version skips
    // this altogether.
    if (pdfa && *pdfa <= pdfw::PdfALevel::A1b) version = pdfw::PdfVersion::Pdf14;
    if (pdfa && *pdfa >= pdfw::PdfALevel::A4) version = pdfw::PdfVersion::Pdf20;
  }
  // Combines version, level and ua-1 and may refuse the combination. This happens before the world
  // is built, so a bad choice costs no compile.
  auto conformance = pdfw::PdfConformance::build(*version, pdfa, ua1);
  if (!conformance) {
    std::cerr << "morvane-dev: " << conformance.error() << '\n';
    return 2;
  }
  options.conformance = *conformance;
  auto world = make_world(file, where.root, where.root_given, std::move(where.inputs), std::nullopt,
                          std::nullopt, std::move(where.font_dirs), std::move(where.features));
  if (!world) return 2;
  // Recording has to be switched on before the compile, since print_lines shows what was recorded
  // while it ran.
  if (lines) record_lines();
  auto result = compile::compile<layout::PagedDocument>(*world);
  for (const auto& w : result.warnings) print_diagnostic(std::cerr, *world, w);
  if (!result.output) {
    for (const auto& e : result.output.error()) print_diagnostic(std::cout, *world, e);
    return 1;
  }
  if (out) {
    // The export has warnings of its own, printed after those of the compile and also when it
    // fails.
    library::Diagnostics warnings;
    auto bytes = pdf::pdf(*result.output, options, warnings);
    for (const auto& w : warnings) print_diagnostic(std::cerr, *world, w);
    if (!bytes) {
      for (const auto& e : bytes.error()) print_diagnostic(std::cout, *world, e);
      return 1;
    }
    // Reached once the bytes are complete, so a failed compile or export does not touch an
    // existing output file.
    if (auto written = dev::write_file_whole(*out, *bytes); !written) {
      std::cerr << "morvane-dev: " << written.error() << '\n';
      return 1;
    }
    return 0;
  }
  if (lines) {
    print_lines(std::cout);
    return 0;
  }
  print_frames(std::cout, *world, *result.output, json);
  return 0;
}

int shape_command(int argc, char** argv) {
  constexpr const char* kShapeUsage =
      "usage: morvane-dev shape FILE [--font-path DIR]... [--input KEY=VALUE]... [--json | "
      "--format=hb]\n";
  std::optional<std::string> file;
  ShapeFormat format = ShapeFormat::Text;
  WorldArgs where;
  for (int i = 2; i < argc; ++i) {
    if (const Taken t = take_world_arg(where, argc, argv, i, true); t != Taken::No) {
      if (t == Taken::Bad) return 2;
      continue;
    }
    const std::string_view a = argv[i];
    if (a.empty()) continue;  // what a test harness passes for an absent option
    // A format is accepted only while the default is in place, so giving two format options, or
    // one twice, ends in the usage message.
    if (a == "--json" && format == ShapeFormat::Text) {
      format = ShapeFormat::Json;
    } else if (a == "--format=hb" && format == ShapeFormat::Text) {
      format = ShapeFormat::Hb;
    } else if (!a.starts_with("--") && !file) {
      file = std::string(a);
    } else {
      std::cerr << kShapeUsage;
      return 2;
    }
  }
  if (!file) {
    std::cerr << kShapeUsage;
    return 2;
  }
  auto world = make_world(file, where.root, where.root_given, std::move(where.inputs), std::nullopt,
                          std::nullopt, std::move(where.font_dirs));
  if (!world) return 2;
  return realize_document(*world, [&](library::Engine& engine, library::Sink& sink, auto& pairs) {
    // Called once on either path, and after the listing on the good one, since shaping may add
    // diagnostics to the same sink.
    const auto report_sink = [&] {
      for (const auto& w : sink.warning_list()) print_diagnostic(std::cerr, *world, w);
      for (const auto& e : sink.delayed()) print_diagnostic(std::cout, *world, e);
    };
    if (!pairs) {
      report_sink();
      for (const auto& e : pairs.error()) print_diagnostic(std::cout, *world, e);
      return 1;
    }
    // Gives back either the listing or errors, which are printed like those of the realization.
    // The listing is a finished string by then, so no part of it is printed when it fails.
    auto listing = library::catch_internal([&] {
      return shape_listing(engine, *pairs, format,
                           [&](library::Span s) { return world->locate(s).value_or(""); });
    });
    report_sink();
    if (!listing) {
      for (const auto& e : listing.error()) print_diagnostic(std::cout, *world, e);
      return 1;
    }
    std::cout << *listing;
    return sink.delayed().empty() ? 0 : 1;
  });
}

int raw_command(int argc, char** argv) {
  constexpr const char* kRawUsage =
      "usage: morvane-dev raw FILE --lang L [--syntax F]... [--theme F|none] [--tab-size N] "
      "[--scopes] [--root DIR]\n";
  std::optional<std::string> file, lang, theme, tab_size;
  std::vector<std::string> syntaxes;
  bool scopes = false;
  WorldArgs where;
  for (int i = 2; i < argc; ++i) {
    if (const Taken t = take_world_arg(where, argc, argv, i); t != Taken::No) {
      if (t == Taken::Bad) return 2;
      continue;
    }
    const std::string_view a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--lang" && has_value) {
      lang = argv[++i];
    } else if (a == "--theme" && has_value) {
      theme = argv[++i];
    } else if (a == "--syntax" && has_value) {
      syntaxes.emplace_back(argv[++i]);
    } else if (a == "--tab-size" && has_value) {
      // Kept as text and converted by the script's own int(), so a bad number is reported as an
      // error of the call.
      tab_size = argv[++i];
    } else if (a == "--scopes") {
      scopes = true;
    } else if (!a.starts_with("-") && !file) {
      file = std::string(a);
    } else {
      std::cerr << kRawUsage;
      return 2;
    }
  }
  if (!file || !lang) {
    std::cerr << kRawUsage;
    return 2;
  }
  // The text is read here straight from disk and need not be markup; the world is built later
  // around the same path.
  std::ifstream in(*file, std::ios::binary);
  if (!in) {
    std::cerr << "morvane-dev: cannot read " << *file << '\n';
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The element is built by the script call a document would make, so that its
  // arguments are checked and its theme loaded as there; the values travel as inputs.
  library::dict_insert(where.inputs, "raw-text",
                       library::Value(library::Str{utils::SharedString(text.str())}));
  library::dict_insert(where.inputs, "raw-lang",
                       library::Value(library::Str{utils::SharedString(*lang)}));
  // Only keys chosen here are written into the code, never the given values, so quotes and
  // backslashes in a path or in the text need no escaping.
  std::string call = "raw(sys.inputs.at(\"raw-text\"), lang: sys.inputs.at(\"raw-lang\")";
  if (theme) {
    // The word `none` becomes the code value that switches the theme off. Anything else is passed
    // on as a string, which the call takes as a path.
    if (*theme == "none") {
      call += ", theme: none";
    } else {
      library::dict_insert(where.inputs, "raw-theme",
                           library::Value(library::Str{utils::SharedString(*theme)}));
      call += ", theme: sys.inputs.at(\"raw-theme\")";
    }
  }
  if (!syntaxes.empty()) {
    call += ", syntaxes: (";
    for (std::size_t k = 0; k < syntaxes.size(); ++k) {
      const std::string key = "raw-syntax-" + std::to_string(k);
      library::dict_insert(where.inputs, key,
                           library::Value(library::Str{utils::SharedString(syntaxes[k])}));
      // The comma after each item matters when there is just one: ("a",) is an array, whereas
      // ("a") is only the string in parentheses.
      call += "sys.inputs.at(\"" + key + "\"),";
    }
    call += ")";
  }
  if (tab_size) {
    library::dict_insert(where.inputs, "raw-tab-size",
                         library::Value(library::Str{utils::SharedString(*tab_size)}));
    call += ", tab-size: int(sys.inputs.at(\"raw-tab-size\"))";
  }
  // The inputs must be complete by now, as make_world moves them into the library that the call
  // reads them from.
  call += ")";
  // Theme paths are the world's: from the root, which is the file's folder by default.
  auto world = make_world(file, where.root, where.root_given, std::move(where.inputs));
  if (!world) return 2;
  auto snippet = world->add("raw", call, SyntaxMode::Code, 0);
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink(sink);
  const memo::Tracked<library::World> tracked_world(*world);
  auto value = eval::eval_code_tree(tracked_world, world->library(), tracked_sink, snippet->tree);
  for (const auto& w : sink.warning_list()) print_diagnostic(std::cerr, *world, w);
  if (!value) {
    for (const auto& e : value.error()) print_diagnostic(std::cout, *world, e);
    return 1;
  }
  const library::Content* raw = value->get_if<library::Content>();
  // The call can yield a value that is not a raw element, and the listings below read the
  // element's own fields.
  if (raw == nullptr || !raw->is<library::RawElem>()) {
    std::cout << "error: the call made no raw element\n";
    return 1;
  }
  if (scopes)
    list_raw_scopes(std::cout, *raw);
  else
    list_raw_lines(std::cout, library::raw::highlight_lines(*raw, library::StyleChain()));
  return 0;
}

}  // namespace morvane::dev

// quarnel-asciidoc FILE [--json]: the parser's block and inline tree with locations, as
// indented text or as JSON, for tests and debugging.

#include <cstdio>
#include <expected>
#include <iostream>
#include <new>
#include <string>

#include <nlohmann/json.hpp>

#include "quarnel/asciidoc/parser.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/terminal.hpp"

namespace {

using namespace quarnel::asciidoc;
using nlohmann::json;

// There is no default case, so a compiler that checks switches over enums can point out a kind
// added later. The "?" is reached by a value that matches no case.
const char* block_kind(BlockKind k) {
  switch (k) {
    case BlockKind::Paragraph:
      return "paragraph";
    case BlockKind::Media:
      return "media";
    case BlockKind::Section:
      return "section";
    case BlockKind::List:
      return "list";
    case BlockKind::Definitions:
      return "definitions";
    case BlockKind::ListItem:
      return "item";
    case BlockKind::Raw:
      return "raw";
    case BlockKind::Compound:
      return "compound";
    case BlockKind::Admonition:
      return "admonition";
    case BlockKind::Quote:
      return "quote";
    case BlockKind::Table:
      return "table";
    case BlockKind::Preamble:
      return "preamble";
    case BlockKind::Break:
      return "break";
    case BlockKind::AttributeEntry:
      return "entry";
  }
  return "?";
}

// These names become the "kind" values in the output, so tests that read it depend on their
// spelling.
const char* inline_kind(InlineKind k) {
  switch (k) {
    case InlineKind::Text:
      return "text";
    case InlineKind::Replacement:
      return "replacement";
    case InlineKind::Passthrough:
      return "passthrough";
    case InlineKind::Styled:
      return "styled";
    case InlineKind::Link:
      return "link";
    case InlineKind::Image:
      return "image";
    case InlineKind::Footnote:
      return "footnote";
    case InlineKind::Anchor:
      return "anchor";
    case InlineKind::UiMacro:
      return "ui";
    case InlineKind::IndexTerm:
      return "index";
    case InlineKind::Callout:
      return "callout";
    case InlineKind::Stem:
      return "stem";
    case InlineKind::LineBreak:
      return "break";
  }
  return "?";
}

// An empty name stands for no style. The caller asks only for styled inlines, so the key is left
// out elsewhere.
const char* style_name(Style s) {
  switch (s) {
    case Style::None:
      return "";
    case Style::Strong:
      return "strong";
    case Style::Emphasis:
      return "emphasis";
    case Style::Monospace:
      return "monospace";
    case Style::DoubleQuotes:
      return "double";
    case Style::SingleQuotes:
      return "single";
    case Style::Mark:
      return "mark";
    case Style::Superscript:
      return "superscript";
    case Style::Subscript:
      return "subscript";
    case Style::Span:
      return "span";
  }
  return "";
}

json at(const Location& l) { return json::array({l.line, l.column}); }

// Declared ahead because a list calls inline_json for its nodes and that calls back for their
// children.
json inlines_json(const Inlines& list);

// Kind and position are written for every node, the other keys when they hold something, so a
// missing key means empty or false.
json inline_json(const Inline& n) {
  json j = {{"kind", inline_kind(n.kind)}, {"at", at(n.location)}};
  if (n.kind == InlineKind::Styled) j["style"] = style_name(n.style);
  if (!n.text.empty()) j["text"] = n.text;
  if (!n.target().empty()) j["target"] = n.target();
  if (!n.alt().empty()) j["alt"] = n.alt();
  if (!n.id().empty()) j["id"] = n.id();
  if (n.xref) j["xref"] = true;
  if (!n.children.empty()) j["children"] = inlines_json(n.children);
  return j;
}

json inlines_json(const Inlines& list) {
  // Made as an array from the start: a default json value is null, and an empty list would then
  // print as null instead of [].
  json a = json::array();
  for (const Inline& n : list) a.push_back(inline_json(n));
  return a;
}

// A row is a bare array of cells. Spans are written from 2 up, so a cell without them covers one
// column and one row.
json row_json(const Row& r) {
  json cells = json::array();
  for (const Cell& c : r.cells) {
    json j = {{"at", at(c.location)}, {"text", std::string(c.source)}};
    if (c.colspan > 1) j["colspan"] = c.colspan;
    if (c.rowspan > 1) j["rowspan"] = c.rowspan;
    if (c.asciidoc) j["asciidoc"] = true;
    cells.push_back(j);
  }
  return cells;
}

// kind, context and at are set for every block, and print_text reads these three without asking.
// The others depend on the block and must be tested for first. Children go through this function
// again, so the depth of the document is the depth of the recursion.
json block_json(const Block& b) {
  json j = {{"kind", block_kind(b.kind)}, {"context", b.context}, {"at", at(b.location)}};
  if (!b.style.empty()) j["style"] = b.style;
  if (b.id()) j["id"] = *b.id();
  if (!b.title.empty()) j["title"] = b.title;
  // Tells a block with an attribute list from one without, so an empty list still shows up as
  // empty "positional" and "named" values.
  if (b.attributes().present) {
    j["positional"] = b.attributes().positional;
    json named = json::object();
    // If a name came up twice, the later value would replace the earlier one.
    for (const auto& [k, v] : b.attributes().named) named[k] = v;
    j["named"] = named;
  }
  if (b.kind == BlockKind::Section) {
    j["level"] = b.level;
    j["title_at"] = at(b.details().title_location);
    if (b.discrete) j["discrete"] = true;
  }
  if (b.kind == BlockKind::ListItem && b.task != Task::None)
    j["task"] = b.task == Task::Done ? "done" : "open";
  const BlockDetails& details = b.details();
  if (details.marker) j["term"] = inlines_json(*details.marker);
  if (details.start) j["start"] = *details.start;
  if (!details.name.empty()) j["name"] = details.name;
  if (!details.target.empty()) j["target"] = details.target;
  if (!details.attribution.empty()) j["attribution"] = details.attribution;
  // The source text is written where it is the content itself; other blocks show theirs as inlines
  // or children.
  if (b.verbatim || b.kind == BlockKind::Raw) j["source"] = std::string(b.source);
  if (!b.inlines.empty()) j["inlines"] = inlines_json(b.inlines);
  if (b.table) {
    json t = json::object();
    json cols = json::array();
    for (const Column& c : b.table->columns)
      cols.push_back(c.halign == HAlign::Left     ? "left"
                     : c.halign == HAlign::Center ? "center"
                                                  : "right");
    t["columns"] = cols;
    // The header and the footer are optional and get keys of their own, so "body" holds neither.
    if (b.table->header) t["header"] = row_json(*b.table->header);
    json body = json::array();
    for (const Row& r : b.table->body) body.push_back(row_json(r));
    t["body"] = body;
    if (b.table->footer) t["footer"] = row_json(*b.table->footer);
    j["table"] = t;
  }
  if (!b.children.empty()) {
    json c = json::array();
    for (const Block& child : b.children) c.push_back(block_json(child));
    j["children"] = c;
  }
  return j;
}

// Works from the JSON instead of the block, so both outputs show the same data. The contains
// checks are needed because operator[] on a const json must not be given a missing key.
void print_text(const json& b, int depth) {
  std::cout << std::string(static_cast<std::size_t>(depth) * 2, ' ') << b["kind"].get<std::string>()
            << ' ' << b["context"].get<std::string>() << ' ' << b["at"][0] << ':' << b["at"][1];
  if (b.contains("style")) std::cout << " style=" << b["style"].get<std::string>();
  if (b.contains("id")) std::cout << " id=" << b["id"].get<std::string>();
  // dump quotes the value and escapes its line feeds, which keeps a block on one line. With the
  // replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler would
  // throw.
  if (b.contains("title"))
    std::cout << " title=" << b["title"].dump(-1, ' ', false, json::error_handler_t::replace);
  if (b.contains("inlines"))
    std::cout << ' ' << b["inlines"].dump(-1, ' ', false, json::error_handler_t::replace);
  if (b.contains("source"))
    std::cout << " source=" << b["source"].dump(-1, ' ', false, json::error_handler_t::replace);
  if (b.contains("table"))
    std::cout << ' ' << b["table"].dump(-1, ' ', false, json::error_handler_t::replace);
  std::cout << '\n';
  if (b.contains("children"))
    for (const json& c : b["children"]) print_text(c, depth + 1);
}

// Standard input up to the document limit: a pipe is what "-" is for, but not an endless one.
std::expected<std::string, quarnel::util::IoError> read_input() {
  constexpr std::uint64_t limit = quarnel::util::fsutil::kDocumentLimit;
  std::string text;
  char buffer[65536];
  // fread returns 0 at the end of input and on an error alike, hence the ferror check after the
  // loop.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) {
    text.append(buffer, n);
    // The size is tested after each piece, so an endless input stops at most one buffer of 65536
    // bytes past the limit. An input of exactly the limit is accepted.
    if (text.size() > limit) return std::unexpected(quarnel::util::fsutil::too_large(limit));
  }
  if (std::ferror(stdin)) return std::unexpected(quarnel::util::IoError::from_errno(EIO));
  return text;
}

// Returns the exit status: 0 when the tree was printed, 1 when the input could not be read, 2 for
// wrong usage. The option may stand before or after the file, and a second file name is a usage
// error.
int convert(int argc, char** argv) {
  std::string path;
  bool as_json = false;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--json")
      as_json = true;
    else if (path.empty())
      path = arg;
    else {
      std::cerr << "usage: quarnel-asciidoc FILE [--json]\n";
      return 2;
    }
  }
  if (path.empty()) {
    std::cerr << "usage: quarnel-asciidoc FILE [--json]\n";
    return 2;
  }
  // The same guards as every reader of documents: regular files only (a named pipe would
  // hang, a device never end) and the document limit, checked before anything is read.
  auto text = path == "-" ? read_input()
                          : quarnel::util::fsutil::read_limited(
                                path, quarnel::util::fsutil::kDocumentLimit);
  if (!text) {
    // The path and the message both go through terminal::shown before they reach the terminal, as
    // either may hold text from outside the program.
    std::cerr << "quarnel-asciidoc: " << quarnel::util::terminal::shown(path) << ": "
              << quarnel::util::terminal::shown(text.error().message) << '\n';
    return 1;
  }
  // `text` is a local that outlives doc, so parts of the tree that view the source stay valid
  // while they are written.
  const Document doc = parse(*text);
  json blocks = json::array();
  for (const Block& b : doc.blocks) blocks.push_back(block_json(b));
  json header = json::object();
  if (!doc.header.title.empty()) {
    header["title"] = doc.header.title;
    // The title's location is dereferenced only once a title is known to be there.
    header["title_at"] = at(*doc.header.title_location);
  }
  if (as_json) {
    // One space of indent per level, with the same handling of invalid UTF-8 as in the text form.
    std::cout << json{{"header", header}, {"blocks", blocks}}.dump(1, ' ', false,
                                                                   json::error_handler_t::replace)
              << '\n';
    return 0;
  }
  if (!doc.header.title.empty()) std::cout << "title " << doc.header.title << '\n';
  for (const json& b : blocks) print_text(b, 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the first output. Mixing with C input does no harm here: standard input is
  // read through fread alone, and output goes through the C++ streams.
  std::ios::sync_with_stdio(false);
  try {
    return convert(argc, argv);
  } catch (const std::bad_alloc&) {
    // A document the memory at hand cannot hold is a failure to report, not a crash.
    std::cout.flush();
    // Standard output is flushed first, so that what was already printed comes before this
    // message.
    std::cerr << "quarnel-asciidoc: out of memory\n";
    return 1;
  }
}

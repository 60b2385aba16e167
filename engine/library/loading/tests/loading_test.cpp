/*
 * Checks how data sources turn into bytes, how load errors are placed in a message or a span, and
 * how the JSON, YAML and CSV readers build their values. The loading tests run against FilesWorld,
 * an in-memory world that logs its reads, and pass `call_span` as the argument's place; that span
 * lies in /dir/main.mrv, so a relative path resolves under /dir. The error tests skip the world
 * and build a Loaded by hand, with or without a file id, since that difference decides where the
 * error is reported. The decoder tests need neither and work on literal text.
 */
#include <gtest/gtest.h>

#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "morvane/library/foundations/bytes.hpp"
#include "morvane/library/foundations/symbol.hpp"
#include "morvane/library/loading/csv.hpp"
#include "morvane/library/loading/data_source.hpp"
#include "morvane/library/loading/json.hpp"
#include "morvane/library/loading/load_error.hpp"
#include "morvane/library/loading/yaml.hpp"
#include "morvane/syntax/rooted_path.hpp"

namespace morvane::library {
namespace {

using syntax::RootedPath;
using syntax::VirtualPath;

// The null package puts the path in the project's root, while `package_file` puts it in a
// package's. Both dereference the join directly, so the path given must be one that joins without
// leaving the root.
syntax::FileId project_file(std::string_view path) {
  return RootedPath(std::nullopt, *VirtualPath().join(path)).intern().value();
}
syntax::FileId package_file(std::string_view path) {
  return RootedPath(syntax::PackageRef{"ns", "pkg", {1, 2, 3}}, *VirtualPath().join(path))
      .intern()
      .value();
}

// Files by id; counts every read.
class FilesWorld final : public World {
 public:
  std::map<std::uint16_t, Bytes> files;
  // Mutable because `file` is const yet has to log.
  mutable std::vector<std::uint16_t> read;
  void put(syntax::FileId id, std::string data) {
    files[id.into_raw()] = Bytes::from(std::move(data));
  }
  FileResult<Bytes> file(syntax::FileId id) const override {
    // Logged before the lookup, so a read that finds nothing counts too; the list test relies on
    // this.
    read.push_back(id.into_raw());
    if (auto it = files.find(id.into_raw()); it != files.end()) return it->second;
    return std::unexpected(FileError{FileError::NotFound{"/nowhere"}});
  }
};

DataSource str_source(std::string_view text) {
  return DataSource{PathOrStr{Str{SharedString(text)}}};
}

// A span inside the project file that makes the call.
Span call_span() { return Span::from_range(project_file("/dir/main.mrv"), 10, 20); }

// Flattens diagnostics into message, then its hints, in order. Comparing the result with a
// one-element vector therefore also proves that no hint was attached.
std::vector<std::string> lines_of(const Diagnostics& d) {
  std::vector<std::string> out;
  for (const auto& e : d) {
    out.emplace_back(e.message.view());
    for (const auto& h : e.hints) out.push_back("hint: " + std::string(h.text.view()));
  }
  return out;
}

TEST(DataSources, CastsTakePathsStringsSymbolsAndBytes) {
  // A symbol is taken as its text: it lands in the path-or-string alternative, index 0, as the
  // string "x".
  auto sym = Cast<DataSource>::from(Value(symbol_single("x")));
  ASSERT_TRUE(sym);
  EXPECT_EQ(sym->v.index(), 0u);
  EXPECT_EQ(std::get<Str>(std::get<PathOrStr>(sym->v).v).text.view(), "x");
  auto n = Cast<DataSource>::from(Value(std::int64_t{3}));
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message().view(), "expected path, string, or bytes, found integer");
  // The list form accepts arrays as well, so its message names one more type than the single form
  // above.
  auto many = Cast<OneOrMultiple<DataSource>>::from(Value(std::int64_t{3}));
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().message().view(), "expected path, string, bytes, or array, found integer");
  // One string reads back as an array of that string, unresolved.
  const OneOrMultiple<DataSource> one{{str_source("logo.png")}};
  const Value back = Cast<OneOrMultiple<DataSource>>::into(one);
  ASSERT_EQ(back.get_if<Array>()->items.size(), 1u);
  EXPECT_EQ(back.get_if<Array>()->items[0].get_if<Str>()->text.view(), "logo.png");
  const Bytes b = Bytes::from("abc");
  const Value bytes_back = Cast<DataSource>::into(DataSource{b});
  // Comparing `p` rather than the contents shows that the cast hands on the same buffer.
  EXPECT_EQ(bytes_back.get_if<Bytes>()->p, b.p);
}

TEST(DataSources, BytesNeverTouchTheWorld) {
  FilesWorld w;
  const Bytes b = Bytes::from("data");
  auto r = load(memo::Tracked<World>(w), DataSource{b}, call_span());
  ASSERT_TRUE(r);
  // Data given as bytes has no file id, which is what later sends its errors to the argument
  // instead of into a file.
  EXPECT_FALSE(r->source.v.file);
  EXPECT_EQ(r->data.p, b.p);
  EXPECT_TRUE(w.read.empty());
}

TEST(DataSources, PathsAreResolvedAgainstTheFileOfTheArgument) {
  FilesWorld w;
  const auto id = project_file("/dir/data.json");
  w.put(id, "{}");
  auto r = load(memo::Tracked<World>(w), str_source("data.json"), call_span());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->source.v.file, id);
  EXPECT_EQ(r->data.view(), "{}");
  // The same bytes the world gave, not a copy.
  EXPECT_EQ(r->data.p, w.files[id.into_raw()].p);
  // The file is present in the world, so this failure comes from the span alone: a detached span
  // names no file to resolve "data.json" against.
  auto detached = load(memo::Tracked<World>(w), str_source("data.json"), Span::detached());
  ASSERT_FALSE(detached);
  EXPECT_EQ(lines_of(detached.error()),
            std::vector<std::string>{"cannot access file system from here"});
}

TEST(DataSources, OnlyLowerCaseWebAddressesGetTheNetworkHint) {
  FilesWorld w;
  const memo::Tracked<World> t(w);
  const auto hinted = [&](const DataSource& s) {
    auto r = load(t, s, call_span());
    // The order of the tests matters: the error may be read only once `!r` holds, and the first
    // hint only once the count is known to be one.
    return !r && r.error()[0].hints.size() == 1 &&
           r.error()[0].hints[0].text.view() == "network access is not supported";
  };
  EXPECT_TRUE(hinted(str_source("https://example.org/a.png")));
  EXPECT_TRUE(hinted(str_source("http://example.org/a.png")));
  EXPECT_FALSE(hinted(str_source("HTTPS://example.org/a.png")));
  EXPECT_FALSE(hinted(str_source("missing.png")));
  // A path value that resembles an address gets no hint; the hint goes to strings.
  const RootedPath as_value(std::nullopt, *VirtualPath().join("/https:/x"));
  EXPECT_FALSE(hinted(DataSource{PathOrStr{as_value}}));
  auto r = load(t, str_source("missing.png"), call_span());
  ASSERT_FALSE(r);
  // A missing file is reported at the argument that named it.
  EXPECT_EQ(r.error()[0].span, DiagSpan::from(call_span()));
}

TEST(DataSources, AListStopsAtItsFirstFailure) {
  FilesWorld w;
  w.put(project_file("/dir/one"), "1");
  w.put(project_file("/dir/three"), "3");
  // "two" is never put into the world, so the list fails at its second item.
  const OneOrMultiple<DataSource> three{
      {str_source("one"), str_source("two"), str_source("three")}};
  auto r = load(memo::Tracked<World>(w), three, call_span());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().size(), 1u);
  // The reads are "one" and the failed "two"; "three" is not attempted although it exists.
  EXPECT_EQ(w.read.size(), 2u);
  // An empty list is a success with no items, not an error.
  auto none = load(memo::Tracked<World>(w), OneOrMultiple<DataSource>{}, call_span());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

Loaded from_bytes(std::string data) {
  return Loaded{{LoadSource{}, call_span()}, Bytes::from(std::move(data))};
}
Loaded from_file(syntax::FileId id, std::string data) {
  return Loaded{{LoadSource{id}, call_span()}, Bytes::from(std::move(data))};
}

// Line and column are zero-based here and printed one-based, so {2, 4} shows as 3:5.
const ReportTextPos kAt2_4{ReportTextPos::AtLineCol{LineCol{2, 4}}};

TEST(LoadErrors, BytesGetTheLocationInTheMessage) {
  const auto d = report_load_error(from_bytes("a\nb\ncdefg\n"),
                                   LoadError{kAt2_4, SharedString("failed to parse X (bad)")});
  ASSERT_EQ(d.size(), 1u);
  // The place goes inside the closing parenthesis: "(bad)" becomes "(bad at 3:5)". The span stays
  // at the argument, as bytes have no file to point into.
  EXPECT_EQ(d[0].message.view(), "failed to parse X (bad at 3:5)");
  EXPECT_EQ(d[0].span, DiagSpan::from(call_span()));
  const auto none =
      report_load_error(from_bytes("abc"), LoadError{ReportTextPos{}, SharedString("failed (x)")});
  EXPECT_EQ(none[0].message.view(), "failed (x)");
  EXPECT_EQ(none[0].span, DiagSpan::from(call_span()));
}

TEST(LoadErrors, FilesGetTheErrorInsideThem) {
  const auto id = project_file("/dir/table.txt");
  // Line 2 starts at byte 4; four characters into it, one of them two bytes long.
  const auto at = report_load_error(from_file(id, "a\nb\ncé fg\n"),
                                    LoadError{kAt2_4, SharedString("failed (bad)")});
  EXPECT_EQ(at[0].message.view(), "failed (bad)");
  // The characters c, é, space and f take 1 + 2 + 1 + 1 = 5 bytes, so the offset is 4 + 5 = 9. A
  // line and column give a point, hence the empty range.
  EXPECT_EQ(at[0].span, DiagSpan::from_range(id, 9, 9));
  // Past the last line: the whole file, the place in the message.
  const ReportTextPos far{ReportTextPos::AtLineCol{LineCol{100, 0}}};
  const auto whole =
      report_load_error(from_file(id, "a\nb\nc\n"), LoadError{far, SharedString("failed (bad)")});
  EXPECT_EQ(whole[0].message.view(), "failed (bad at 101:1)");
  // The text "a\nb\nc\n" is 6 bytes long, so 0 to 6 covers it whole.
  EXPECT_EQ(whole[0].span, DiagSpan::from_range(id, 0, 6));
  // A line too short for the column falls back alike.
  const auto short_line = report_load_error(from_file(id, "a\nb\nc\n"),
                                            LoadError{kAt2_4, SharedString("failed (bad)")});
  EXPECT_EQ(short_line[0].message.view(), "failed (bad at 3:5)");
  // An empty position also selects the whole file, but there is no place to add, so the message
  // stays as it was.
  const auto no_pos = report_load_error(from_file(id, "abc"),
                                        LoadError{ReportTextPos{}, SharedString("failed (x)")});
  EXPECT_EQ(no_pos[0].message.view(), "failed (x)");
  EXPECT_EQ(no_pos[0].span, DiagSpan::from_range(id, 0, 3));
  // A byte range needs no conversion and becomes the span as it is.
  const ReportTextPos range{ReportTextPos::Range{ByteSpan{1, 2}}};
  const auto ranged =
      report_load_error(from_file(id, "abc"), LoadError{range, SharedString("failed (x)")});
  EXPECT_EQ(ranged[0].span, DiagSpan::from_range(id, 1, 2));
}

TEST(LoadErrors, InvalidUtf8IsReportedAtTheArgumentWithTheFileName) {
  // The literal is split because a hex escape takes every hex digit after it: in one piece, `c`
  // and `d` would become part of the `\xff` escape.
  const std::string data =
      "ab\xff"
      "cd";
  // The bad byte is at offset 2, after two characters of the first line, which prints as 1:3.
  const LoadError e = utf8_load_error(2, 1);
  EXPECT_EQ(report_load_error(from_file(project_file("/notes.txt"), data), e)[0].message.view(),
            "failed to convert to string (file is not valid UTF-8 in notes.txt:1:3)");
  EXPECT_EQ(report_load_error(from_bytes(data), e)[0].message.view(),
            "failed to convert to string (file is not valid UTF-8 at 1:3)");
  const auto in_package = report_load_error(from_file(package_file("/notes.txt"), data), e);
  EXPECT_EQ(in_package[0].message.view(),
            "failed to convert to string (file is not valid UTF-8 in @ns/pkg:1.2.3/notes.txt:1:3)");
  // The span stays at the argument even though the data came from a file; the message carries the
  // file's name and the place instead.
  EXPECT_EQ(in_package[0].span, DiagSpan::from(call_span()));
  // Binary data without a position names the file alone.
  const auto bare =
      report_load_error(from_file(project_file("/notes.txt"), data),
                        LoadError{std::nullopt, SharedString("failed to parse CBOR (eof)")});
  EXPECT_EQ(bare[0].message.view(), "failed to parse CBOR (eof in notes.txt)");
}

TEST(LoadErrors, ColumnsCountCharacters) {
  struct Case {
    std::string bytes;
    std::size_t pos;
    LineCol expected;
  };
  // A valid sequence counts as one column however many bytes it has: in the first case é takes two
  // bytes and = one, so byte 3 is column 2. An invalid byte such as `\xff` counts as one column
  // too.
  const Case cases[] = {
      {"\xc3\xa9=1", 3, {0, 2}},
      {"ab\xff"
       "cd",
       3,
       {0, 3}},
      {"x\ny\nzz", 6, {2, 2}},
      {"\xf0\x9f\x98", 3, {0, 1}},  // a cut-short sequence is one
      {"\xe0\x80\x80", 3, {0, 3}},  // overlong: each byte alone
      {"\xed\xa0\x80", 3, {0, 3}},  // a surrogate: each byte alone
      {"\xf0\x9f\x98\x80"
       "a",
       5,
       {0, 2}},
      {"", 0, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(LineCol::try_from_byte_pos(c.pos, c.bytes), c.expected);
  }
  const syntax::Lines lines{std::string("\xc3\xa9=1")};
  EXPECT_EQ((ReportTextPos{ReportTextPos::Range{ByteSpan{3, 3}}}.line_col(lines)), (LineCol{0, 2}));
  // Byte 1 is the middle of the two-byte é, so it has no column. Offset 9 below lies past the end
  // of the four-byte text and has none either.
  EXPECT_EQ((ReportTextPos{ReportTextPos::Range{ByteSpan{1, 1}}}.line_col(lines)), std::nullopt);
  EXPECT_EQ((ReportTextPos{ReportTextPos::Range{ByteSpan{9, 9}}}.line_col(lines)), std::nullopt);
  EXPECT_EQ(ReportTextPos{}.line_col(lines), std::nullopt);
}

TEST(LoadErrors, XmlReaderPositionsBecomeZeroBased) {
  XmlLikeError e;
  e.row = 1;
  e.col = 1;
  e.kind = XmlLikeError::Kind::EndTagMismatch;
  e.found = "b";
  e.expected = "a";
  const LoadError l = format_xml_like_error("SVG", e);
  EXPECT_EQ(l.message.view(), "failed to parse SVG (found closing tag 'b' instead of 'a')");
  EXPECT_EQ(l.position, (ReportTextPos{ReportTextPos::AtLineCol{LineCol{0, 0}}}));
  // Zero is below the reader's first row and column, yet it gives {0, 0} as well: the shift to
  // zero-based must stop at zero.
  e.row = 0;
  e.col = 0;
  e.kind = XmlLikeError::Kind::NoRoot;
  const LoadError r = format_xml_like_error("XML", e);
  EXPECT_EQ(r.message.view(), "failed to parse XML (missing root node)");
  EXPECT_EQ(r.position, (ReportTextPos{ReportTextPos::AtLineCol{LineCol{0, 0}}}));
}

// A long key met in every record is stored once: the records' maps share its buffer,
// whichever reader made them.
TEST(LoadedKeys, LongKeysShareOneBufferAcrossRecords) {
  // Expects an array of non-empty dictionaries and takes the first key of each; in the inputs
  // below that is "description".
  const auto first_keys = [](const Value& v) {
    std::vector<utils::SlimString> keys;
    for (const Value& item : v.get_if<Array>()->items)
      keys.push_back(item.get_if<Dict>()->p->entries.begin()->first);
    return keys;
  };
  auto json = decode_json(R"([{"description": 1, "id": 2}, {"description": 3}])");
  ASSERT_TRUE(json.has_value());
  auto yaml = decode_yaml("- description: 1\n  id: 2\n- description: 3\n");
  ASSERT_TRUE(yaml.has_value());
  // With `true` the first row supplies the keys, so each later row becomes a dictionary that
  // `first_keys` can read.
  auto csv = decode_csv("description,id\n1,2\n3,4\n", ',', true);
  ASSERT_TRUE(csv.has_value());
  for (const auto& keys : {first_keys(*json), first_keys(*yaml), first_keys(Value(*csv))}) {
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], "description");
    // Equal text would also hold for two separate copies, so the buffer itself is compared.
    EXPECT_TRUE(keys[0].shares_buffer_with(keys[1]));
  }
}

// The outermost array's items are counted before the read to give it its room; the
// count must not be fooled by brackets and commas inside strings or inner containers.
TEST(LoadedKeys, OutermostArraysReadAlikeWhateverTheirContent) {
  // The number is the count of outermost items, or of entries for a dictionary. In the fourth case
  // the two strings, the dictionary and the nested array make 4, whatever brackets they hold; in
  // the fifth an escaped quote must not end its string.
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"[]", 0},
      {" \n[ ]", 0},
      {"[1]", 1},
      {R"([",]", "[", {"a,": [1, 2]}, [3, [4, 5]]])", 4},
      {R"(["\"", "\\", 7])", 3},
      {R"({"a": [1, 2]})", 1},
  };
  for (const auto& [text, n] : cases) {
    SCOPED_TRACE(text);
    auto v = decode_json(text);
    ASSERT_TRUE(v.has_value());
    if (const Array* a = v->get_if<Array>()) {
      EXPECT_EQ(a->items.size(), n);
    } else {
      EXPECT_EQ(v->get_if<Dict>()->size(), n);
    }
  }
  // A text that stops inside the outermost array still fails where it stops.
  EXPECT_FALSE(decode_json("[1, 2,").has_value());
  // Here the text runs out within a string rather than between items, and that must be an error
  // too.
  EXPECT_FALSE(decode_json("[\"open").has_value());
}

}  // namespace
}  // namespace morvane::library

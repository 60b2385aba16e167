// Anchoring notes to passages and finding them again after the document changed.
#include <gtest/gtest.h>

#include "quarnel/markdown/parser.hpp"
#include "quarnel/review/anchor.hpp"
#include "text.hpp"

namespace quarnel::review::anchor {
namespace {

// A small stand-in for the render's view: ATX headings and paragraphs split at blank lines,
// each paragraph's lines joined by soft breaks, hashed over its source lines.
Doc doc_of(std::string_view text) {
    std::vector<std::string_view> lines;
    detail::for_each_line(text, [&](std::string_view l) { lines.push_back(l); });
    Doc doc;
    std::size_t i = 0;
    while (i < lines.size()) {
        const std::uint64_t start = i + 1;
        if (detail::trim(lines[i]).empty()) {
            ++i;
            continue;
        }
        BlockCollector c;
        std::string source;
        if (lines[i].starts_with('#')) {
            const std::size_t level = lines[i].find_first_not_of('#');
            const std::string title(detail::trim(lines[i].substr(level)));
            doc.headings.push_back(Heading{title, static_cast<std::uint8_t>(level), start});
            c.space(start);
            c.text(title, start);
            source = lines[i];
            ++i;
        } else {
            c.space(start);
            while (i < lines.size() && !detail::trim(lines[i]).empty() && !lines[i].starts_with('#')) {
                if (!source.empty()) c.space(i);  // the soft break sits on the line it ends
                c.text(lines[i], i + 1);
                source += std::string(lines[i]) + "\n";
                ++i;
            }
        }
        doc.blocks.push_back(c.finish(detail::hex16(detail::fnv1a64(source)), start, i));
    }
    return doc;
}

TEST(Anchor, NormalizeAndFindAll) {
    EXPECT_EQ(normalize(" \t a \n\n b\u00a0c  "), U"a b c");
    EXPECT_EQ(normalize("x\u3000\u2028y"), U"x y");
    EXPECT_EQ(find_all(U"aaaa", U"aa"), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(find_all(U"abcabd", U"abd"), (std::vector<std::size_t>{3}));
    EXPECT_TRUE(find_all(U"abc", U"").empty());
    EXPECT_TRUE(find_all(U"ab", U"abc").empty());
}

TEST(Anchor, CollectorFoldsWhiteSpaceAndTracksLines) {
    BlockCollector c;
    c.space(3);
    c.text("  one\ntwo  ", 3);
    c.space(4);
    c.text("three ", 5);
    const BlockText b = c.finish("h", 3, 5);
    EXPECT_EQ(b.chars, U"one two three");
    EXPECT_EQ(b.lines, (std::vector<std::uint64_t>{3, 3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5}));
}

constexpr std::string_view kDoc =
    "# Guide\n"            // 1
    "\n"                   // 2
    "## Install\n"         // 3
    "\n"                   // 4
    "Run the tool. Then\n" // 5
    "run the tool again\n" // 6
    "and run the tool.\n"  // 7
    "\n"                   // 8
    "### Details\n"        // 9
    "\n"                   // 10
    "The last words of one\n" // 11
    "line and the next.\n" // 12
    "\n"                   // 13
    "## Use\n"             // 14
    "\n"                   // 15
    "Use it well.\n";      // 16

TEST(Anchor, NewNotesTakeTheNearestOccurrence) {
    const Doc doc = doc_of(kDoc);
    // "run the tool" on lines 6 and 7 (and "Run" on 5 differs in case): nearest to line 7.
    Anchor a = anchor_with(doc, false, "run the tool", 7, 7);
    EXPECT_EQ(a.start_line, 7u);
    EXPECT_EQ(a.context_before, "n the tool. Then run the tool again and ");  // 40 characters
    EXPECT_EQ(a.context_after, ".");
    EXPECT_EQ(a.heading_path, (std::vector<std::string>{"Guide", "Install"}));
    EXPECT_EQ(a.block_hash, doc.blocks[2].hash);
    // Equal distances keep the first.
    a = anchor_with(doc, false, "run the tool", 6, 6);
    EXPECT_EQ(a.start_line, 6u);
    EXPECT_EQ(a.context_before.size(), 19u);
}

TEST(Anchor, QuotesAcrossLinesAndFallbacks) {
    const Doc doc = doc_of(kDoc);
    Anchor a = anchor_with(doc, false, "of one\n  line and", 11, 12);
    EXPECT_EQ(a.quote, "of one line and");
    EXPECT_EQ(a.start_line, 11u);
    EXPECT_EQ(a.end_line, 12u);
    EXPECT_EQ(a.heading_path, (std::vector<std::string>{"Guide", "Install", "Details"}));
    // Only in a block before the starting one: not found; the requested lines stay.
    a = anchor_with(doc, false, "  Run  the tool ", 16, 16);
    EXPECT_EQ(a, (Anchor{"Run the tool", "", "", {"Guide", "Use"}, doc.blocks[6].hash, 16, 16}));
    // A block note without quote takes the block.
    a = anchor_with(doc, true, " ", 6, 6);
    EXPECT_EQ(a.quote, "Run the tool. Then run the tool again and run the tool.");
    EXPECT_EQ(a.start_line, 5u);
    EXPECT_EQ(a.end_line, 7u);
    // No blocks at all.
    a = anchor_with(Doc{}, false, "  a  b ", 3, 4);
    EXPECT_EQ(a, (Anchor{"a  b", "", "", {}, "", 3, 4}));
    Review r;
    r.notes.resize(2);
    r.notes[0].id = "a1";
    r.notes[1].id = "a2";
    r.notes[1].quote = "x";
    EXPECT_EQ(reanchor_with(r, Doc{}), (std::vector<std::string>{"a1", "a2"}));
}

TEST(Anchor, BlockQuotesStopAt400Characters) {
    const std::string long_text(500, 'w');
    const Anchor a = anchor_with(doc_of(long_text + "\n"), true, "", 1, 1);
    EXPECT_EQ(a.quote.size(), 400u);
}

Annotation note_at(std::string id, std::string quote, std::uint64_t line, std::string before = "", std::string after = "") {
    Annotation n;
    n.id = std::move(id);
    n.quote = std::move(quote);
    n.start_line = n.end_line = line;
    n.context_before = std::move(before);
    n.context_after = std::move(after);
    return n;
}

TEST(Anchor, ReanchoringAfterEdits) {
    const Doc before = doc_of(kDoc);
    Review r;
    for (const auto& [quote, line] : std::vector<std::pair<std::string, std::uint64_t>>{
             {"run the tool again", 6}, {"of one line", 11}, {"Use it well.", 16}}) {
        const Anchor a = anchor_with(before, false, quote, line, line);
        r.add(AnnotationKind::Text, Action::Fix, "", a, 1);
    }
    // Two paragraphs and a heading inserted above; a sentence rewritten.
    const std::string edited = "# Guide\n\nNew intro.\n\nMore intro\nhere.\n\n" + std::string(kDoc.substr(9));
    const Doc after = doc_of(edited);
    EXPECT_TRUE(reanchor_with(r, after).empty());
    EXPECT_EQ(r.notes[0].start_line, 11u);
    EXPECT_EQ(r.notes[1].start_line, 16u);
    EXPECT_EQ(r.notes[1].end_line, 17u);
    EXPECT_EQ(r.notes[2].start_line, 21u);
    EXPECT_EQ(r.notes[2].heading_path, (std::vector<std::string>{"Guide", "Use"}));
}

TEST(Anchor, ScoresPreferContextThenNearnessThenOrder) {
    const Doc doc = doc_of("x tool y\n\na tool b\n\nx tool b\n");
    Review r;
    r.notes = {note_at("ctx", "tool", 1, "a ", " b"), note_at("near", "tool", 5), note_at("first", "tool", 3, "z", "z")};
    r.notes.push_back(note_at("tie", "tool", 3));
    r.notes.back().start_line = 3;
    EXPECT_TRUE(reanchor_with(r, doc).empty());
    // Two context characters on each side, the spaces next to the quote included.
    EXPECT_EQ(r.notes[0].start_line, 3u);
    EXPECT_EQ(r.notes[1].start_line, 5u);
    EXPECT_EQ(r.notes[2].start_line, 3u);
    Review tie;
    tie.notes = {note_at("t", "tool", 3)};
    const Doc even = doc_of("tool\n\n\ntool\n\n");
    // Lines 1 and 4 lie 2 and 1 away from line 3.
    EXPECT_TRUE(reanchor_with(tie, even).empty());
    EXPECT_EQ(tie.notes[0].start_line, 4u);
    tie.notes = {note_at("t", "tool", 0)};
    tie.notes[0].start_line = 0;
    (void)reanchor_with(tie, doc_of("tool\n\ntool\n"));
    EXPECT_EQ(tie.notes[0].start_line, 1u);
}

TEST(Anchor, HashAndPrefixFallbacks) {
    const Doc doc = doc_of("Same block.\n\nOther.\n\nSame block.\n\nSame block.\n");
    Review r;
    Annotation edited = note_at("h", "quote that is gone", 6);
    edited.block_hash = doc.blocks[0].hash;
    Annotation block = note_at("b", "Oth", 30);
    block.kind = AnnotationKind::Block;
    Annotation lost = note_at("l", "nowhere", 2);
    lost.block_hash = "ffffffffffffffff";
    r.notes = {edited, block, lost};
    EXPECT_EQ(reanchor_with(r, doc), std::vector<std::string>{"l"});
    EXPECT_EQ(r.notes[0].start_line, 5u);  // the nearest of three identical blocks; 5 and 7 tie
    EXPECT_EQ(r.notes[1].start_line, 3u);
    EXPECT_EQ(r.notes[1].block_hash, doc.blocks[1].hash);
    EXPECT_EQ(r.notes[2], lost);
}

TEST(Anchor, HeadingPaths) {
    const std::vector<Heading> h = {{"A", 1, 2}, {"B", 2, 4}, {"C", 3, 6}, {"D", 2, 8}};
    const std::pair<std::uint64_t, std::vector<std::string>> cases[] = {
        {1, {}}, {2, {"A"}}, {7, {"A", "B", "C"}}, {8, {"A", "D"}}, {99, {"A", "D"}}};
    for (const auto& [line, want] : cases) EXPECT_EQ(Doc::heading_path(h, line), want) << line;
}

TEST(Anchor, TextAtLines) {
    const Doc doc = doc_of(kDoc);
    EXPECT_EQ(text_at_lines(doc, 6, 7), "run the tool again and run the tool.");
    EXPECT_EQ(text_at_lines(doc, 6, 2), "run the tool again");
    EXPECT_EQ(text_at_lines(doc, 5, 12), "Run the tool. Then run the tool again and run the tool.");
    EXPECT_EQ(text_at_lines(doc, 8, 8), "");
    std::string many;
    for (int i = 0; i < 60; ++i) many += "word word\n";
    EXPECT_EQ(text_at_lines(doc_of(many), 1, 60).size(), 400u);
}

}  // namespace
}  // namespace quarnel::review::anchor

namespace quarnel::review::anchor {
namespace {

std::vector<BlockText> blocks_of(std::string_view text) {
    markdown::Arena arena;
    markdown::Options options;
    options.tables = true;
    options.strikethrough = true;
    const markdown::Node* doc = markdown::parse(arena, text, options);
    std::vector<BlockText> out;
    for (const markdown::Node* n = doc->first; n; n = n->next) {
        BlockCollector c;
        collect(*n, c);
        out.push_back(c.finish("", n->pos.start_line, n->pos.end_line));
    }
    return out;
}

TEST(Collect, VisibleTextOfParsedBlocks) {
    const auto blocks = blocks_of(
        "Some *emphasis* and `code`\n"  // 1
        "on [two](http://x) lines.  \n" // 2
        "Hard break.\n"                 // 3
        "\n"                            // 4
        "```sh\n"                       // 5
        "make  all\n"                   // 6
        "```\n"                         // 7
        "\n"                            // 8
        "> quoted\n"                    // 9
        "> - item <b>x</b>\n"           // 10
        "\n"                            // 11
        "| a | b |\n|---|---|\n| 1 | ~~2~~ |\n");
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].chars, U"Some emphasis and code on two lines. Hard break.");
    EXPECT_EQ(blocks[0].lines.front(), 1u);
    EXPECT_EQ(blocks[0].lines[blocks[0].chars.find(U"two")], 2u);
    EXPECT_EQ(blocks[0].lines.back(), 3u);
    EXPECT_EQ(blocks[1].chars, U"make all");
    EXPECT_EQ(blocks[1].lines.front(), 6u);
    EXPECT_EQ(blocks[2].chars, U"quoted item x");
    EXPECT_EQ(blocks[2].lines.back(), 10u);
    EXPECT_EQ(blocks[3].chars, U"a b 1 2");
}

TEST(Collect, DeepNestingDoesNotRecurse) {
    const std::string deep = std::string(50'000, '>') + " bottom\n";
    const auto blocks = blocks_of(deep);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].chars, U"bottom");
}

}  // namespace
}  // namespace quarnel::review::anchor

namespace quarnel::review::anchor {
namespace {

// Tabs as a stand-in tab pass would mark them: a list after a paragraph "TABS" is a group,
// each of its items a tab, the first one selected.
Containers stand_in_tabs() {
    Containers c;
    c.tab_kind = [](const markdown::Node& n) {
        using Tab = Containers::Tab;
        if (n.kind == markdown::NodeKind::List && n.prev && n.prev->first && n.prev->first->literal == "TABS")
            return Tab::Group;
        if (n.kind == markdown::NodeKind::Item && n.parent->prev && n.parent->prev->first &&
            n.parent->prev->first->literal == "TABS")
            return n.prev ? Tab::Tab : Tab::SelectedTab;
        return Tab::None;
    };
    c.markdown_in_html = [](const markdown::Node& n) { return n.kind == markdown::NodeKind::Table; };
    return c;
}

TEST(ShownBlocks, FrontMatterAndTabLabelsAreNotBlocks) {
    const std::string text =
        "---\ntitle: x\n---\n"  // 1-3
        "Intro.\n"              // 4
        "\n"
        "TABS\n"                // 6
        "\n"
        "- Label one\n"         // 8
        "\n"
        "  Body one.\n"         // 10
        "- Label two\n"         // 11
        "\n"
        "  Body two.\n"         // 13
        "\n"
        "| in | html |\n|---|---|\n";  // 15
    markdown::Arena arena;
    markdown::Options options;
    options.front_matter_delimiter = "---";
    options.tables = true;
    const markdown::Node* root = markdown::parse(arena, text, options);
    const Doc doc = doc_from_tree(*root, {{"Title", 1, 4}}, stand_in_tabs(),
                                  [](const markdown::Node& n) { return std::to_string(n.pos.start_line); });
    std::vector<std::u32string> texts;
    for (const auto& b : doc.blocks) texts.push_back(b.chars);
    EXPECT_EQ(texts, (std::vector<std::u32string>{U"Intro.", U"TABS", U"Body one.", U"Body two.", U"in html"}));
    EXPECT_EQ(doc.blocks[2].hash, "10");
    EXPECT_EQ(doc.blocks[2].start_line, 10u);
    // A label's text is in no block: the note keeps its lines and takes the next block's hash.
    const Anchor label = anchor_with(doc, false, "Label one", 8, 8);
    EXPECT_EQ(label, (Anchor{"Label one", "", "", {"Title"}, "10", 8, 8}));
    EXPECT_EQ(anchor_with(doc, false, "Body two", 13, 13).start_line, 13u);
}

}  // namespace
}  // namespace quarnel::review::anchor

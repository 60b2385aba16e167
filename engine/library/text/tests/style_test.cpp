// What shaping reads of a style chain: families, the variant after strong and emphasis,
// sizes, direction, locale, the shaper's language and the feature list, the last checked
// against hb-shape on a real font.

#include <hb.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/style.hpp"

namespace morvane::library::text {
namespace {

using E = TextElem;

// A chain of one link per style list, the last innermost.
struct Chain {
  // Declared before links because the links are made from these stored lists, not from the
  // constructor's argument.
  std::vector<Styles> lists;
  std::vector<StyleChain> links;
  explicit Chain(std::vector<Styles> l) : lists(std::move(l)) {
    // Room for the root and one link per list. Without it a push_back could move the earlier links
    // while later ones are being made from them.
    links.reserve(lists.size() + 1);
    links.emplace_back();
    for (const auto& s : lists) links.push_back(links.back().chain(s));
  }
  // Refers into links, so the Chain must outlive what is read through it. A temporary Chain lasts
  // to the end of its full expression, which is enough for the one-line checks below.
  const StyleChain& operator*() const { return links.back(); }
};

// Makes a list with a single field set. T may be the field's own type or a plain Value, as in the
// font list test.
template <class T>
Styles one(std::uint8_t field, T v) {
  Styles s;
  s.set(E::elem(), field, std::move(v));
  return s;
}

std::vector<std::string> names(const std::vector<FontFamily>& f) {
  std::vector<std::string> out;
  for (const auto& x : f) out.emplace_back(x.as_str());
  return out;
}

TEST(TextStyle, FamiliesEndInTheFallbackList) {
  // The first name is the default font list and the other five are the fallback list. Both contain
  // the same serif family, and the repeat is kept. Turning fallback off leaves just the first
  // name.
  const std::vector<std::string> fresh = {"libertinus serif",    "libertinus serif",
                                          "twitter color emoji", "noto color emoji",
                                          "apple color emoji",   "segoe ui emoji"};
  EXPECT_EQ(names(families(StyleChain())), fresh);
  const Chain off({one(E::k_fallback, false)});
  EXPECT_EQ(names(families(*off)), std::vector<std::string>{"libertinus serif"});
}

// Shaping reads the families in place; it must see the list `families` copies, wherever
// the chain keeps the font list.
TEST(TextStyle, FamilyListReadsTheSameFamilies) {
  const auto listed = [](const StyleChain& chain) {
    const FamilyList list(chain);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.size(); ++i) out.emplace_back(list[i].as_str());
    return out;
  };
  const FontList two{{FontFamily::make("Inter"), FontFamily::make("DejaVu Sans Mono")}};
  const Chain fresh({});
  const Chain off({one(E::k_fallback, false)});
  const Chain set({one(E::k_font, two)});
  const Chain set_off({one(E::k_font, two), one(E::k_fallback, false)});
  // Stores the font as a bare string value and not as a FontList, so the list must also cope with
  // that form.
  const Chain as_value({one(E::k_font, Value(Str{utils::SharedString("Noto Sans")}))});
  for (const Chain* c : {&fresh, &off, &set, &set_off, &as_value})
    EXPECT_EQ(listed(**c), names(families(**c)));
  // Names compare in lower case, whatever case they were made with.
  EXPECT_EQ(listed(*set_off), (std::vector<std::string>{"inter", "dejavu sans mono"}));
  EXPECT_EQ(listed(*as_value).front(), "noto sans");
  // A list built without a chain is empty and does not fall back to the default families.
  EXPECT_EQ(FamilyList().size(), 0U);
}

// Deltas add up along the chain, are applied to the chain's weight, and the result is kept within
// 100 to 900: 700 + 300 + 300 gives 900, and 100 - 300 gives 100. For the huge pair the sum is
// 100000 - 32767 = 67233, hence 900; limiting each delta to 32767 beforehand would cancel them to
// 0 and leave 400.
TEST(TextStyle, VariantAddsDeltasAndFlipsStyles) {
  const auto weight_of = [](std::vector<Styles> lists) {
    const Chain c(std::move(lists));
    return variant(*c).weight.value;
  };
  EXPECT_EQ(variant(StyleChain()),
            (FaceVariant{FontStyle::Normal, FontWeight{400}, FontStretch{1000}}));
  const Styles strong = Styles(E::style_weight_delta(WeightDelta{300}));
  EXPECT_EQ(weight_of({strong, strong}), 900);  // 400 + 300 + 300, clamped
  EXPECT_EQ(weight_of({one(E::k_weight, FontWeight{700}), strong, strong}), 900);
  EXPECT_EQ(weight_of({one(E::k_weight, FontWeight{100}),
                       Styles(E::style_weight_delta(WeightDelta{-300}))}),
            100);
  // A huge delta is held in 16 bits before it is added.
  EXPECT_EQ(weight_of({Styles(E::style_weight_delta(WeightDelta{100000})),
                       Styles(E::style_weight_delta(WeightDelta{-32767}))}),
            900);
  const Styles emph = Styles(E::style_italic_toggle(ItalicToggle{true}));
  EXPECT_EQ(variant(*Chain({emph})).style, FontStyle::Italic);
  EXPECT_EQ(variant(*Chain({emph, emph})).style, FontStyle::Normal);
  // A toggle on a slanted style leads back to Normal, and Oblique counts as slanted just as Italic
  // does.
  EXPECT_EQ(variant(*Chain({one(E::k_style, FontStyle::Oblique), emph})).style, FontStyle::Normal);
}

TEST(TextStyle, SizesDirectionsAndLocales) {
  // Em sizes multiply from the outside in, starting at 11pt: 1.5 * 2 * 11 = 33. A single 1.2em
  // gives 13.2.
  const Chain sizes(
      {one(E::k_size, TextSize{length_em(1.5)}), one(E::k_size, TextSize{length_em(2)})});
  EXPECT_DOUBLE_EQ(text_size(*sizes).to_pt(), 33);
  // The folded size is absolute. An em part left over here would be scaled a second time by
  // whoever resolves it.
  EXPECT_EQ(E::get_size(*sizes).length.em, 0);
  EXPECT_DOUBLE_EQ(text_size(*Chain({one(E::k_size, TextSize{length_em(1.2)})})).to_pt(), 13.2);
  // Ems resolve against the chain's own text size: 2 * 33 = 66.
  EXPECT_DOUBLE_EQ(resolve_em(Em(2), *sizes).to_pt(), 66);

  const Chain arabic({one(E::k_lang, *Lang::parse("ar"))});
  EXPECT_EQ(text_dir(*arabic).kind, Dir::Kind::Rtl);
  EXPECT_EQ(text_dir(StyleChain()).kind, Dir::Kind::Ltr);
  // An explicit direction wins over the one the language implies, so Arabic text can be forced to
  // run left to right.
  const Chain stored({one(E::k_lang, *Lang::parse("ar")),
                      one(E::k_dir, TextDir{Smart<Dir>::custom(Dir{Dir::Kind::Ltr})})});
  EXPECT_EQ(text_dir(*stored).kind, Dir::Kind::Ltr);

  EXPECT_EQ(locale_in(StyleChain()), (Locale{Lang::kEnglish, std::nullopt}));
  const Chain brazil({one(E::k_lang, *Lang::parse("pt")), one(E::k_region, Region::parse("BR"))});
  // HarfBuzz keeps language tags in lower case, so the region reads back as br.
  EXPECT_EQ(std::string(hb_language_to_string(language(*brazil))), "pt-br");
  // This compares pointers. HarfBuzz hands out one object per language, so equal tags give equal
  // pointers; the -1 says the string ends at its NUL.
  EXPECT_EQ(language(*brazil), hb_language_from_string("pt-BR", -1));
}

// Unpacks a tag into its four letters, the highest byte first.
std::string tag_text(std::uint32_t t) {
  return {static_cast<char>(t >> 24), static_cast<char>(t >> 16), static_cast<char>(t >> 8),
          static_cast<char>(t)};
}

// Writes the records as tag=value in list order. The range of a record is not shown, so a
// difference there would go unnoticed by these comparisons.
std::string feature_text(const std::vector<Feature>& fs) {
  std::string out;
  for (const auto& f : fs) {
    if (!out.empty()) out += ',';
    out += tag_text(f.tag) + "=" + std::to_string(f.value);
  }
  return out;
}

TEST(TextStyle, FeaturesComeOnlyFromWhatTheChainSets) {
  EXPECT_TRUE(features(StyleChain()).empty());
  EXPECT_EQ(feature_text(features(*Chain({one(E::k_kerning, false)}))), "kern=0");
  // Kerning switched on is the default, so it adds no record; only switching it off does.
  EXPECT_TRUE(features(*Chain({one(E::k_kerning, true)})).empty());
  // Sets every switch at once to pin the order of the records. Bits 1 and 3 of the stylistic sets
  // give ss01 and ss03, and Smallcaps::All needs both smcp and c2sc. The explicit feature lists
  // come last, outer link before inner. That order matters because HarfBuzz lets the later of two
  // records for one tag win, so liga=1 overrides the liga=0 from the ligature switch.
  const Chain all({one(E::k_kerning, false), Styles(E::style_smallcaps_mode(Smallcaps::All)),
                   one(E::k_alternates, Alternates{2}),
                   one(E::k_stylistic_set, StylisticSets{(1u << 1) | (1u << 3)}),
                   one(E::k_ligatures, false),
                   one(E::k_number_type, Smart<NumberType>::custom(NumberType::OldStyle)),
                   one(E::k_number_width, Smart<NumberWidth>::custom(NumberWidth::Tabular)),
                   one(E::k_features, FontFeatures{{{Tag::of("liga"), 1}}}),
                   one(E::k_features, FontFeatures{{{Tag::of("kern"), 1}}})});
  EXPECT_EQ(feature_text(features(*all)),
            "kern=0,smcp=1,c2sc=1,salt=2,ss01=1,ss03=1,liga=0,clig=0,onum=1,tnum=1,liga=1,kern=1");
}

// The glyph ids HarfBuzz gives `text` in `font` with the records applied.
std::vector<unsigned> shape(const char* font, const std::string& text,
                            const std::vector<Feature>& fs) {
  hb_blob_t* blob = hb_blob_create_from_file(font);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* f = hb_font_create(face);
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), 0, -1);
  // Takes script, direction and language from the text, so it must run after the text is added and
  // before shaping.
  hb_buffer_guess_segment_properties(buf);
  std::vector<hb_feature_t> hb;
  // The ranges are passed on too, since a record applies just to the clusters between start and
  // end.
  for (const auto& x : fs) hb.push_back(hb_feature_t{x.tag, x.value, x.start, x.end});
  hb_shape(f, buf, hb.data(), static_cast<unsigned>(hb.size()));
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  std::vector<unsigned> ids;
  // After hb_shape the codepoint field holds a glyph index and no longer a character.
  for (unsigned i = 0; i < n; ++i) ids.push_back(info[i].codepoint);
  // The ids have been copied by now; info points into the buffer and is invalid once it is
  // destroyed.
  hb_buffer_destroy(buf);
  hb_font_destroy(f);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return ids;
}

// Runs the command-line tool and reads the glyph ids from its output. The arguments go to a shell
// inside single quotes, so none of them may contain one. If the tool does not start, the result is
// empty.
std::vector<unsigned> hb_shape_tool(const char* font, const std::string& text,
                                    const std::string& feats) {
  const std::string cmd = "hb-shape --no-glyph-names --no-positions --no-clusters --features='" +
                          feats + "' '" + font + "' '" + text + "'";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  std::vector<unsigned> ids;
  unsigned v = 0;
  bool in = false;
  // Collects runs of digits, each stored when a non-digit ends it: [50|73] gives 50 and 73, the
  // bracket completing the last. This works because the options above leave no names, positions or
  // clusters whose digits could be mistaken for ids.
  for (char c : out) {
    if (c >= '0' && c <= '9') {
      v = v * 10 + static_cast<unsigned>(c - '0');
      in = true;
    } else if (in) {
      ids.push_back(v);
      v = 0;
      in = false;
    }
  }
  return ids;
}

TEST(TextStyle, FeatureListsShapeAsHbShapeDoes) {
  const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(font)) GTEST_SKIP() << "DejaVu Sans is not installed";
  // Gives the switches something to act on: "ffi" and "fi" for ligatures, digits for the number
  // features, lower-case letters for small capitals and AVAT for kerning.
  const std::string text = "Office 0123 AVAT fi";
  struct Case {
    std::vector<Styles> chain;
    const char* switches;  // the same switches, as hb-shape takes them
  };
  const std::vector<Case> cases = {
      {{Styles(E::style_smallcaps_mode(Smallcaps::Minuscules))}, "smcp"},
      {{one(E::k_number_type, Smart<NumberType>::custom(NumberType::OldStyle)),
        one(E::k_number_width, Smart<NumberWidth>::custom(NumberWidth::Tabular))},
       "onum,tnum"},
      {{one(E::k_kerning, false)}, "kern=0"},
      {{one(E::k_stylistic_set, StylisticSets{(1u << 1) | (1u << 3)})}, "ss01,ss03"},
      {{one(E::k_ligatures, false)}, "liga=0,clig=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switches);
    const Chain chain(c.chain);
    const auto ids = shape(font, text, features(*chain));
    EXPECT_EQ(ids, hb_shape_tool(font, text, c.switches));
    // Two empty lists would compare equal, so this keeps a run without glyphs from passing.
    EXPECT_FALSE(ids.empty());
  }
  // Ligatures off change what DejaVu Sans gives for "fi": the comparison can tell.
  EXPECT_NE(shape(font, "fi", features(*Chain({one(E::k_ligatures, false)}))),
            shape(font, "fi", {}));
}

}  // namespace
}  // namespace morvane::library::text

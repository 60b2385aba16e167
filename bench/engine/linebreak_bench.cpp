// Line breaking against its floors, in the same run: the optimising breaker against
// first fit over the paragraphs of 1 MB of prepared, justified English prose in DejaVu
// Sans, with the line candidates it checks per opportunity; and hyphenating 10,000 words
// of that text against calling the hyphenation library on them directly. Prints:
//   optimized / simple breaker over 1 MB: 2.10x (median of 5)
//   candidates per opportunity: 3.2
//   relayout of unchanged paragraphs / first layout: 0.010x (median of 5)
//   paragraphs laid out again: 0 of 1024
//   hyphenate 10,000 words / hnj_hyphen_hyphenate2: 1.30x (median of 5)
// Then 10,000 German words of the Debian word list (wngerman) hyphenated against the
// library over the same patterns in UTF-8, and the Chinese and Japanese segmentation of
// 1 MB of Japanese against ICU's iterator built from the same rules:
//   hyphenate 10,000 German words / hnj_hyphen_hyphenate2: 1.30x (median of 5)
//   segment 1 MB of Japanese / ICU iterator with the same rules: 1.05x (median of 5)
#include <hyphen.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "eval_world.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/devworld/dev_world.hpp"
#include "morvane/layout/lines.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/library.hpp"
#include "prose.hpp"

namespace {

using namespace morvane;
using Clock = std::chrono::steady_clock;
namespace par = layout::par;

// Repetitions of each measurement. main can replace it from the first argument but keeps it at 1
// or more, since breakers divides by it and each median needs at least one ratio.
int g_rounds = 5;
constexpr std::size_t kWords = 10'000;

// The result type that main asks the compiler for. It carries no pages: compiling to it is the way
// to get an engine, evaluated content and styles, which the Output specialization below hands to
// measure. The introspector is there only because that interface must return one.
struct Probe {
  std::shared_ptr<library::EmptyIntrospector> introspector =
      std::make_shared<library::EmptyIntrospector>();
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Times both breakers over the same prepared paragraphs, so preparation is not part of either
// time. In each round the simple breaker goes over all paragraphs first and is the divisor of the
// ratio.
void breakers(library::Engine& engine, const std::vector<std::unique_ptr<par::PreparedPar>>& pars) {
  // Must stay equal to the region width in measure, for which the paragraphs were prepared.
  const library::Abs width = library::Abs::pt(345);
  std::vector<double> ratios;
  std::size_t opportunities = 0, lines = 0;
  const std::size_t candidates_before = par::optimized_candidates();
  for (int round = 0; round < g_rounds; ++round) {
    const auto t0 = Clock::now();
    for (const auto& p : pars) lines += par::linebreak_simple(engine, p->prep, width).size();
    const auto t1 = Clock::now();
    for (const auto& p : pars) lines += par::linebreak_optimized(engine, p->prep, width).size();
    const auto t2 = Clock::now();
    ratios.push_back(seconds(t2 - t1) / seconds(t1 - t0));
  }
  // Opportunities depend only on the prepared text, so one count outside the timed rounds is
  // enough.
  for (const auto& p : pars) opportunities += par::breakpoints(p->prep).size();
  // The candidate counter grows through all rounds while the opportunities are counted once, so
  // its growth is first divided by the rounds. With 5 rounds, 16,000 candidates and 1,000
  // opportunities this gives 3,200, printed as 3.2 per opportunity.
  const double checked =
      static_cast<double>(par::optimized_candidates() - candidates_before) / g_rounds;
  std::printf("optimized / simple breaker over 1 MB: %.2fx (median of %d)\n", bench::median(ratios),
              g_rounds);
  std::printf("candidates per opportunity: %.1f\n", checked / static_cast<double>(opportunities));
  // Using the sum keeps the breaking from being dropped as dead code, and a run that produced no
  // lines at all ends as a failure.
  if (lines == 0) std::exit(1);
}

// Compares syllable_breaks with direct library calls on the same words. The words are collected
// before the clock starts, and the output buffers are shared by all words, so their capacity is
// reused rather than allocated each time.
void hyphenation(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  // The size is tested before the next read, so the loop stops at kWords or at the end of the
  // text, whichever comes first. Trailing characters that are not letters are cut: "end." becomes
  // "end", and "1990" becomes empty and is skipped.
  for (std::string w; words.size() < kWords && in >> w;) {
    while (!w.empty() && !std::isalpha(static_cast<unsigned char>(w.back()))) w.pop_back();
    if (!w.empty()) words.push_back(w);
  }
  HyphenDict* dict = hnj_hyphen_load("/usr/share/hyphen/hyph_en_US.dic");
  if (dict == nullptr) std::exit(1);
  const auto en = *library::text::Lang::parse("en");
  std::vector<double> ratios;
  std::size_t points = 0;
  std::vector<std::size_t> out;
  std::vector<char> marks;
  std::string lower;
  for (int round = 0; round < g_rounds; ++round) {
    const auto t0 = Clock::now();
    for (const auto& w : words) {
      par::hyphenation::syllable_breaks(en, w, out);
      points += out.size();
    }
    const auto t1 = Clock::now();
    // The floor: the library on the lower-cased word, with its buffers.
    for (const auto& w : words) {
      lower.assign(w);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The library needs room for the word's length plus 5 in this buffer. It is refilled for
      // each word because the lengths differ.
      marks.assign(lower.size() + 5, 0);
      char** rep = nullptr;
      int* pos = nullptr;
      int* cut = nullptr;
      hnj_hyphen_hyphenate2(dict, lower.data(), static_cast<int>(lower.size()), marks.data(),
                            nullptr, &rep, &pos, &cut);
      std::free(rep);
      std::free(pos);
      std::free(cut);
    }
    const auto t2 = Clock::now();
    ratios.push_back(seconds(t1 - t0) / seconds(t2 - t1));
  }
  hnj_hyphen_free(dict);
  std::printf("hyphenate 10,000 words / hnj_hyphen_hyphenate2: %.2fx (median of %d)\n",
              bench::median(ratios), g_rounds);
  if (points == 0) std::exit(1);
}

// The library on the lower-cased word with its buffers: the floor of hyphenating it.
void hyphenate_directly(HyphenDict* dict, const std::string& word, std::string& lower,
                        std::vector<char>& marks) {
  // The word must be well-formed UTF-8: a bad sequence makes U8_NEXT yield a negative value, which
  // the unchecked append below cannot encode. german_hyphenation keeps only words that decode
  // fully to letters.
  lower.clear();
  for (std::size_t at = 0; at < word.size();) {
    UChar32 c = 0;
    U8_NEXT(word.data(), at, word.size(), c);
    c = u_tolower(c);
    // Four bytes hold the longest UTF-8 sequence, which matters because U8_APPEND_UNSAFE does no
    // bounds check.
    char buf[4];
    std::size_t n = 0;
    U8_APPEND_UNSAFE(buf, n, c);
    lower.append(buf, n);
  }
  // Sized from the lower-cased word, not the original, since changing case can change the number
  // of bytes.
  marks.assign(lower.size() + 5, 0);
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  hnj_hyphen_hyphenate2(dict, lower.data(), static_cast<int>(lower.size()), marks.data(), nullptr,
                        &rep, &pos, &cut);
  // The array of replacements stays null when the library has none to report. Otherwise it has a
  // slot for each byte of the word, and each string is freed before the array itself.
  if (rep != nullptr) {
    for (std::size_t i = 0; i < lower.size(); ++i) std::free(rep[i]);
    std::free(rep);
  }
  std::free(pos);
  std::free(cut);
}

// Debian's German patterns (ISO 8859-1) rewritten in UTF-8, as the program carries them.
HyphenDict* german_patterns_in_utf8() {
  std::ifstream in("/usr/share/hyphen/hyph_de_DE.dic", std::ios::binary);
  std::string latin1((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The first line of a pattern file names its character set. It is cut off here and replaced by
  // "UTF-8" when the file is written below. A file that cannot be opened reads as empty, has no
  // newline and so returns null, which the caller reports.
  const std::size_t first = latin1.find('\n');
  if (first == std::string::npos) return nullptr;
  // A Latin-1 byte takes at most two bytes in UTF-8, so twice the size is always enough; the rest
  // leaves room for a terminator. The string is cut to the converted length afterwards.
  std::string utf8(latin1.size() * 2 + 16, '\0');
  UErrorCode err = U_ZERO_ERROR;
  const std::int32_t n = ucnv_convert(
      "UTF-8", "ISO-8859-1", utf8.data(), static_cast<std::int32_t>(utf8.size()),
      latin1.data() + first + 1, static_cast<std::int32_t>(latin1.size() - first - 1), &err);
  if (U_FAILURE(err)) return nullptr;
  utf8.resize(static_cast<std::size_t>(n));
  const auto path = std::filesystem::temp_directory_path() / "morvane_linebreak_bench_de.dic";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the library opens the path. The file is needed only while loading and is removed right after.
  std::ofstream(path, std::ios::binary) << "UTF-8\n" << utf8;
  HyphenDict* dict = hnj_hyphen_load(path.c_str());
  std::filesystem::remove(path);
  return dict;
}

void german_hyphenation() {
  std::ifstream list("/usr/share/dict/ngerman");
  std::vector<std::string> all;
  for (std::string w; std::getline(list, w);) {
    // Keeps words of at least two bytes made of letters only. The test c > 0 also rejects
    // malformed UTF-8, for which U8_NEXT gives a negative value, and hyphenate_directly relies on
    // that.
    bool letters = w.size() > 1;
    for (std::size_t at = 0; letters && at < w.size();) {
      UChar32 c = 0;
      U8_NEXT(w.data(), at, w.size(), c);
      letters = c > 0 && u_isalpha(c);
    }
    if (letters) all.push_back(w);
  }
  HyphenDict* dict = german_patterns_in_utf8();
  // Checked before sampling, because std::sample returns fewer words when the list is too short,
  // and words.front() below needs at least one.
  if (all.size() < kWords || dict == nullptr) {
    std::fprintf(stderr, "the German word list or patterns are missing (wngerman, hyphen-de)\n");
    std::exit(1);
  }
  std::vector<std::string> words;
  // The fixed seed picks the same words in each run with the same list and standard library, so
  // results can be compared between runs.
  std::sample(all.begin(), all.end(), std::back_inserter(words), kWords, std::mt19937(7));
  const auto de = *library::text::Lang::parse("de");
  std::vector<double> ratios;
  std::size_t points = 0;
  std::vector<std::size_t> out;
  std::vector<char> marks;
  std::string lower;
  par::hyphenation::syllable_breaks(de, words.front(), out);  // the patterns load once
  for (int round = 0; round < g_rounds; ++round) {
    const auto t0 = Clock::now();
    for (const auto& w : words) {
      par::hyphenation::syllable_breaks(de, w, out);
      points += out.size();
    }
    const auto t1 = Clock::now();
    for (const auto& w : words) hyphenate_directly(dict, w, lower, marks);
    const auto t2 = Clock::now();
    ratios.push_back(seconds(t1 - t0) / seconds(t2 - t1));
  }
  hnj_hyphen_free(dict);
  std::printf("hyphenate 10,000 German words / hnj_hyphen_hyphenate2: %.2fx (median of %d)\n",
              bench::median(ratios), g_rounds);
  if (points == 0) std::exit(1);
}

// Deterministic Japanese: kanji, hiragana and katakana (small kana and the prolonged
// sound mark among them) in sentences with commas, full stops and corner brackets.
std::string japanese(std::size_t bytes) {
  // Every character here, like the punctuation below, takes three bytes in UTF-8. A request for
  // 1,048,576 bytes therefore stops after 349,526 characters, at 1,048,578 bytes.
  static const char32_t kChars[] = {0x65E5, 0x672C, 0x8A9E, 0x6587, 0x7AE0, 0x66F8, 0x5B57, 0x4EBA,
                                    0x5927, 0x5C0F, 0x3042, 0x3044, 0x3046, 0x3048, 0x304A, 0x304B,
                                    0x306E, 0x306B, 0x3092, 0x3066, 0x3057, 0x305F, 0x3063, 0x3083,
                                    0x3087, 0x30A2, 0x30AB, 0x30C8, 0x30FC, 0x30E7};
  std::mt19937 rng(5);
  std::string out;
  out.reserve(bytes + 16);
  std::size_t since = 0;
  while (out.size() < bytes) {
    const std::uint32_t r = rng();
    char32_t c = kChars[r % std::size(kChars)];
    // One random number decides everything, and a later test overrides an earlier one. With since
    // at 21 and r = 91, divisible by both 13 and 7, the comma is replaced by the full stop.
    if (since > 8 && r % 13 == 0) c = 0x3001;
    if (since > 20 && r % 7 == 0) c = 0x3002;
    if (r % 97 == 0) c = 0x300C;
    if (r % 89 == 0) c = 0x300D;
    // Counts the characters since the last full stop, so a comma can come at the tenth character
    // after one at the earliest and a full stop at the twenty-second, since the tests ask for more
    // than 8 and more than 20.
    since = (c == 0x3002) ? 0 : since + 1;
    char buf[4];
    std::size_t n = 0;
    U8_APPEND_UNSAFE(buf, n, static_cast<UChar32>(c));
    out.append(buf, n);
  }
  return out;
}

void cj_segmentation(const std::filesystem::path& rules_file) {
  std::ifstream in(rules_file, std::ios::binary);
  const std::string rules8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // UTF-16 never needs more units than UTF-8 needs bytes, so this size is enough. The real length
  // comes back in len, and that is what the iterator gets.
  std::u16string rules(rules8.size(), u'\0');
  std::int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(rules.data()), static_cast<std::int32_t>(rules.size()),
                &len, rules8.data(), static_cast<std::int32_t>(rules8.size()), &err);
  UParseError where{};
  // ICU functions do nothing when err already holds a failure, so the one check below covers both
  // the conversion and the building of the rules. The separate test for empty rules catches a file
  // that could not be read.
  UBreakIterator* icu =
      ubrk_openRules(reinterpret_cast<const UChar*>(rules.data()), len, nullptr, 0, &where, &err);
  if (U_FAILURE(err) || rules8.empty()) {
    std::fprintf(stderr, "the line rules %s did not build\n", rules_file.c_str());
    std::exit(1);
  }
  const std::string text = japanese(1 << 20);
  par::InlineConfig config;
  config.lang = library::text::Lang::parse("ja");
  par::Preparation p;
  p.text = text;
  // The preparation keeps a pointer, so config must outlive p and stay in place through all
  // rounds.
  p.config = &config;
  std::vector<double> ratios;
  // Both counts run over all rounds. With 5 rounds of N breaks, ours ends at 5N and theirs at 5N +
  // 5, and the final check demands exactly that, so the ratio is only accepted when both sides
  // found equally many breaks.
  std::size_t ours = 0, theirs = 0;
  {
    // The segmenter is built from its rules once per process, before the first round.
    par::Preparation warm;
    warm.text = "\u65E5\u672C";
    warm.config = &config;
    par::breakpoints(warm, [](const par::Breakpoint&) {});
  }
  for (int round = 0; round < g_rounds; ++round) {
    const auto t0 = Clock::now();
    par::breakpoints(p, [&](const par::Breakpoint&) { ++ours; });
    const auto t1 = Clock::now();
    // Opening and attaching the text is inside the timed part. The UText reads the string in place
    // as UTF-8, without a conversion to UTF-16, and is closed only after the iteration has ended.
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &err);
    ubrk_setUText(icu, ut, &err);
    for (std::int32_t b = ubrk_first(icu); b != UBRK_DONE; b = ubrk_next(icu)) ++theirs;
    utext_close(ut);
    const auto t2 = Clock::now();
    ratios.push_back(seconds(t1 - t0) / seconds(t2 - t1));
  }
  ubrk_close(icu);
  std::printf("segment 1 MB of Japanese / ICU iterator with the same rules: %.2fx (median of %d)\n",
              bench::median(ratios), g_rounds);
  // ICU also counts the start of the text.
  if (ours == 0 || ours + static_cast<std::size_t>(g_rounds) != theirs) std::exit(1);
}

// Every paragraph laid out, then laid out again unchanged: the second time comes from
// the paragraph cache.
void relayout(library::Engine& engine, const std::vector<library::RealizedPair>& pairs,
              library::Size region) {
  const auto once = [&] {
    // Each pass starts with a new locator, so the repeated calls begin from the same state as the
    // first pass. One locator kept across passes would carry its earlier state into the next.
    library::SplitLocator locator;
    const auto t0 = Clock::now();
    for (const auto& p : pairs) {
      if (!p.content->is<library::ParElem>()) continue;
      auto frames =
          layout::layout_paragraph(engine, *p.content, locator.next(p.content->span()), p.styles,
                                   region, true, layout::ParagraphPlace::Consecutive);
      if (!frames) std::exit(1);
    }
    return seconds(Clock::now() - t0);
  };
  // The order matters: the first pass fills the cache and its count is taken before the repeats
  // begin. If the counter goes from 0 to 1024 and stays there, the second line prints 0 of 1024;
  // the first number is the sum over all repeats.
  const std::size_t before = par::paragraphs_laid_out();
  const double first = once();
  const std::size_t laid_out = par::paragraphs_laid_out() - before;
  std::vector<double> again;
  for (int round = 0; round < g_rounds; ++round) again.push_back(once());
  std::printf("relayout of unchanged paragraphs / first layout: %.3fx (median of %d)\n",
              bench::median(again) / first, g_rounds);
  std::printf("paragraphs laid out again: %zu of %zu\n",
              par::paragraphs_laid_out() - before - laid_out, laid_out);
}

// Realizes the document into pairs of content and styles, prepares each paragraph, then runs both
// paragraph measurements. Pairs that are not paragraphs are skipped, and a document without any
// paragraph ends the program as a failure.
void measure(library::Engine& engine, const library::Content& content,
             const library::StyleChain& styles) {
  // The arenas, the locator and the info are handed to realize and stay alive until both
  // measurements are over, as the pairs refer to their content by pointer.
  library::Arenas arenas;
  library::SplitLocator locator;
  library::DocumentInfo info;
  auto pairs =
      engine.library->routines.realize(library::RealizationKind{library::RealizeDocument{&info}},
                                       engine, locator, arenas, content, styles);
  if (!pairs) std::exit(1);
  std::vector<std::unique_ptr<par::PreparedPar>> pars;
  const library::Size region{library::Abs::pt(345), library::Abs::pt(700)};
  for (const auto& p : *pairs) {
    if (!p.content->is<library::ParElem>()) continue;
    auto prepared = par::prepare_par(engine, *p.content, locator.next(p.content->span()), p.styles,
                                     region, par::ParSituation::Consecutive);
    if (!prepared) std::exit(1);
    pars.push_back(std::move(*prepared));
  }
  if (pars.empty()) std::exit(1);
  breakers(engine, pars);
  relayout(engine, *pairs, region);
}

}  // namespace

namespace morvane::library {
// Must be defined before main, where compile is instantiated with Probe. The compiler calls create
// with the evaluated content, so the measuring happens inside the compile call and its lines are
// printed before those of the other measurements.
template <>
struct Output<Probe> {
  static constexpr Target target = Target::Paged;
  static SourceResult<Probe> create(Engine& engine, const Content& content,
                                    const StyleChain& styles) {
    measure(engine, content, styles);
    return Probe{};
  }
  static const Introspector& introspector(const Probe& p) { return *p.introspector; }
};
}  // namespace morvane::library

int main(int argc, char** argv) {
  // Text that is not a number makes atoi return 0, which max turns into 1.
  if (argc > 1) g_rounds = std::max(1, std::atoi(argv[1]));
  (void)compile::routines();
  const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu";
  // Stops early when the font is absent, so no figures are printed for text set in something else.
  if (!std::filesystem::exists(dejavu / "DejaVuSans.ttf")) {
    std::fprintf(stderr, "DejaVu Sans is missing (fonts-dejavu-core)\n");
    return 1;
  }
  // Paragraphs of about a thousand bytes, ending at a sentence.
  const std::string text = bench::prose(1 << 20);
  std::string doc = "#set text(font: \"DejaVu Sans\")\n#set par(justify: true)\n";
  std::size_t since = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    doc += text[i];
    // The limit only arms the break, which then waits for the next space after a full stop. A
    // paragraph is thus at least 1,001 bytes long, except perhaps the last, and 1 MB gets at most
    // 1,047 breaks. The test i > 0 guards the look at the previous byte.
    if (++since > 1000 && text[i] == ' ' && i > 0 && text[i - 1] == '.') {
      doc += "\n\n";
      since = 0;
    }
  }
  const auto dir = std::filesystem::temp_directory_path() / "morvane_linebreak_bench";
  std::filesystem::create_directories(dir);
  // As a temporary, the stream is closed here, so the world finds the complete file.
  std::ofstream(dir / "main.mrv") << doc << "\n";
  devworld::DevWorldOptions options;
  options.root = dir;
  // The path is taken from the root set above, so it names main.mrv in the temporary directory.
  options.main = "/main.mrv";
  options.fonts = {dejavu};
  auto world = devworld::DevWorld::create(std::move(options));
  if (!world) return 1;
  auto r = compile::compile<Probe>(**world);
  if (!r.output) return 1;
  // Takes the plain prose rather than doc, so the set rules at the top of the document are not
  // among the words.
  hyphenation(text);
  german_hyphenation();
  cj_segmentation(MORVANE_LINE_CJ_RULES);
  return 0;
}

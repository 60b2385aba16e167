// Every declared type through the strict codec: round trips, truncation, surplus bytes,
// seeded mutations, and the byte layouts the interface fixes.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <regex>
#include <stdexcept>

#include "ffi_records.hpp"
#include "ffi_test_tables.hpp"

// The largest single allocation made while `tracking` is set: decoding must never trust a
// forged length or count beyond what the input can hold.
namespace {
// While set, operator new records into peak the largest single request, not the sum of requests.
std::atomic<bool> tracking{false};
std::atomic<std::size_t> peak{0};
}  // namespace

void* operator new(std::size_t n) {
  if (tracking.load(std::memory_order_relaxed) && n > peak.load(std::memory_order_relaxed))
    peak = n;
  // malloc(0) may return null, which would look like a failure here, so a request for 0 bytes asks
  // for 1.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// The replaced pair allocates with malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// The compiler may call the sized form, so it too has to release with free.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace quarnel::ffi;
using samples::bytes_of;
using samples::Probe;

// The probes are built once, on first use, and shared by the tests.
const std::vector<Probe>& all_probes() {
  static const std::vector<Probe> probes = samples::probes();
  return probes;
}

// Returns the decoding message, or an empty string when the input was accepted. Only WireError is
// caught, so another exception escapes and fails the test.
std::string failure(const Probe& p, const Bytes& in) {
  try {
    p.reencode(in);
  } catch (const WireError& e) {
    return e.what();
  }
  return "";
}

TEST(Codec, EveryDeclaredTypeHasAProbe) {
  EXPECT_EQ(all_probes().size(), 78u);  // 61 records, 15 enums, 2 errors
}

TEST(Codec, EveryTypeRoundTrips) {
  for (const auto& p : all_probes()) {
    SCOPED_TRACE(p.name);
    EXPECT_TRUE(p.values_round_trip());
    // Equal bytes, and not merely equal values, are demanded here.
    for (const auto& e : p.encodings) EXPECT_EQ(p.reencode(e), e);
  }
}

TEST(Codec, EveryStrictPrefixFailsAndOneByteMoreIsJunk) {
  const std::regex short_read(R"(not enough bytes remaining in buffer \(\d+ < \d+\))");
  for (const auto& p : all_probes()) {
    SCOPED_TRACE(p.name);
    for (const auto& e : p.encodings) {
      // Starts at 0, so the empty input is tried as well. Every cut must give the short-read
      // message, even one in the middle of a character: a string's length has to be checked
      // against the remaining bytes before its UTF-8 is.
      for (std::size_t n = 0; n < e.size(); ++n) {
        const std::string why =
            failure(p, Bytes(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(n)));
        ASSERT_TRUE(std::regex_match(why, short_read)) << "prefix " << n << ": " << why;
      }
      // The added zero follows a complete value, so exactly one byte is left over.
      Bytes more = e;
      more.push_back(0);
      EXPECT_EQ(failure(p, more), "junk data left in buffer after lifting (count: 1)");
    }
  }
}

// Mutated encodings either decode to a value that re-encodes stably or fail with a
// decoding failure; nothing else escapes (no bad_alloc, no sanitizer report).
TEST(Codec, SeededMutationsDecodeOrFailCleanly) {
  std::size_t index = 0;
  for (const auto& p : all_probes()) {
    SCOPED_TRACE(p.name);
    // The seed is fixed and differs by probe, so a failure can be repeated. Adding a probe at the
    // end leaves the mutations of the earlier ones unchanged.
    std::mt19937 rng(20261215u + static_cast<unsigned>(index++));
    // The longest encoding gives the edits the most bytes to hit.
    const Bytes& base =
        *std::max_element(p.encodings.begin(), p.encodings.end(),
                          [](const Bytes& a, const Bytes& b) { return a.size() < b.size(); });
    for (int round = 0; round < 1000; ++round) {
      Bytes m = base;
      const int edits = 1 + static_cast<int>(rng() % 3);
      for (int k = 0; k < edits; ++k) {
        // Computed anew for each edit, because the one before may have changed the size. An
        // emptied input uses 0, as a remainder by zero is undefined.
        const std::size_t at = m.empty() ? 0 : rng() % m.size();
        switch (rng() % 5) {
          case 0:
            if (!m.empty()) m[at] = static_cast<std::uint8_t>(rng());
            break;
          case 1:
            // Inserting also works on an empty input, where begin() equals end().
            m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng()));
            break;
          case 2:
            if (!m.empty()) m.erase(m.begin() + static_cast<std::ptrdiff_t>(at));
            break;
          case 3:
            // Cuts the input at the chosen position, possibly down to nothing.
            m.resize(at);
            break;
          default: {
            // A forged length or count: the reader must not trust it.
            const std::uint32_t forged[] = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x00010000u};
            const std::uint32_t v = forged[rng() % 4];
            // Writes the number with its highest byte first: 0x00010000 becomes 0, 1, 0, 0. Near
            // the end of the input only the bytes that fit are written.
            for (int b = 0; b < 4 && at + static_cast<std::size_t>(b) < m.size(); ++b)
              m[at + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(v >> (24 - 8 * b));
          }
        }
      }
      // Reset after the input has been built, so that its own allocations do not count.
      peak = 0;
      tracking = true;
      try {
        p.decode(m);
      } catch (const WireError&) {
      }
      // Switched off before the assertion, whose message may allocate. An input of 40 bytes may
      // cause a request of at most 16 * 40 + 256 = 896 bytes.
      tracking = false;
      // A small multiple of the input: a record's in-memory size over its fewest bytes.
      ASSERT_LE(peak.load(), 16 * m.size() + 256) << "input of " << m.size() << " bytes";
      // The mutated input need not come back byte for byte, since a repeated map key, for example,
      // collapses to one. The first re-encoding is therefore compared with the second.
      try {
        const Bytes again = p.reencode(m);
        ASSERT_EQ(p.reencode(again), again);
      } catch (const WireError&) {
      }
    }
  }
}

Bytes enc(const auto& v) { return bytes_of(encode(v)); }

// Builds the wire form of a short string: a four-byte length, highest byte first, then the text.
// Only the last length byte is filled, so s must be shorter than 256 bytes.
Bytes str(std::string_view s) {
  Bytes b{0, 0, 0, static_cast<std::uint8_t>(s.size())};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Codec, LayoutsTheInterfaceFixes) {
  // 36 is 4 bytes of length, 16 of text and two numbers of 8 bytes each.
  EXPECT_EQ(enc(Block{"0123456789abcdef", 3, 3}).size(), 36u);
  EXPECT_EQ(enc(BlockChange{BlockChangeKind::removed, 1, 2}),
            (Bytes{0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2}));
  EXPECT_EQ(enc(ComparedChange{}).size(), 22u);
  // Larger by 16 than the default value: two absent numbers cost a tag byte each, and filling them
  // adds 8 bytes to each.
  EXPECT_EQ(enc(ComparedChange{BlockChangeKind::added, 1, 2, 3, 4}).size(), 38u);
  EXPECT_EQ(enc(TableOptions{}), (Bytes{0, 0, 0, 0, 0}));
  // Setting one field adds a byte: its tag becomes 1 and its value follows, while the other four
  // tags stay 0.
  EXPECT_EQ(enc(TableOptions{.wide = true}), (Bytes{1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(enc(Warning{WarningKind::duplicateAnchor, "m", std::nullopt}),
            cat({{0, 0, 0, 1}, str("m"), {0}}));
  EXPECT_EQ(enc(PdfNotes{}), (Bytes{0, 0, 0}));
  EXPECT_EQ(enc(std::optional<PdfNotes>{}), (Bytes{0}));
  // An optional record that is present but has default values begins with tag 1, which keeps it
  // distinct from the absent one, a single 0.
  EXPECT_EQ(enc(std::optional<PdfNotes>{PdfNotes{}}), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(enc(std::optional<PdfNotes>{PdfNotes{.openOnly = true}}), (Bytes{1, 0, 0, 1}));
  EXPECT_EQ(enc(NoteMessage{true, "abc"}).size(), 5u + 3);
  EXPECT_EQ(enc(SpokenNoteResult{NoteAction::keep, "abc"}).size(), 8u + 3);
  EXPECT_EQ(enc(std::optional<ReadAtRecord>{}), (Bytes{0}));
  EXPECT_EQ(enc(std::optional<ReadAtRecord>{ReadAtRecord{"main", "c1"}}).size(), 9u + 6);
  EXPECT_EQ(enc(Note{.id = "i", .note = "nn", .quote = "qqq"}).size(), 49u + 6);
  Note with_lists{.headingPath = {"H"}, .thread = {NoteMessage{false, "t"}}};
  // The heading adds 4 + 1 bytes; the message adds 1 for its flag, 4 for its length and 1 for its
  // text.
  EXPECT_EQ(enc(with_lists).size(), 49u + 5 + 6);
  const Bytes info = enc(ReportFileInfo{"a", 1024});
  // 1024 is 0x0400, so the last two of its eight bytes are 4 and 0.
  EXPECT_EQ(Bytes(info.end() - 8, info.end()), (Bytes{0, 0, 0, 0, 0, 0, 4, 0}));
  const Bytes theme = enc(ThemeSummary{.kind = "dark"});
  EXPECT_EQ(Bytes(theme.begin() + 8, theme.begin() + 16), str("dark"));
  EXPECT_EQ(
      enc(std::optional<HtmlReadingTheme>{HtmlReadingTheme{HtmlReadingTheme::Pair{"l", "d"}}}),
      cat({{1, 0, 0, 0, 2}, str("l"), str("d")}));
  EXPECT_EQ(enc(std::vector<Block>{}), (Bytes{0, 0, 0, 0}));
  // A present empty string takes five bytes, tag and zero length, where an absent one takes a
  // single 0.
  EXPECT_EQ(enc(std::optional<std::string>{""}), (Bytes{1, 0, 0, 0, 0}));
  EXPECT_EQ(enc(VersionError{VersionError::NotInRepository{}}), (Bytes{0, 0, 0, 1}));
  EXPECT_EQ(enc(VersionError{VersionError::Panic{"x"}}), cat({{0, 0, 0, 6}, str("x")}));
  EXPECT_EQ(enc(QuarnelStudioError{QuarnelStudioError::Case::Io, "m"}),
            cat({{0, 0, 0, 2}, str("m")}));
  EXPECT_EQ(enc(DocumentStep{DocumentStep::Page{"p"}}), cat({{0, 0, 0, 1}, str("p")}));
  EXPECT_EQ(enc(DocumentStep{DocumentStep::NotListed{}}), (Bytes{0, 0, 0, 3}));
  EXPECT_EQ(enc(ParsedDeepLink{ParsedDeepLink::Show{"p", std::nullopt, false}}),
            cat({{0, 0, 0, 1}, str("p"), {0, 0}}));
  // Negative zero compares equal to zero, so only the bytes can show that its sign bit survives.
  EXPECT_EQ(enc(-0.0), (Bytes{0x80, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Codec, DecodingRules) {
  // A repeated map key: the later value wins.
  const Bytes dup = cat({{0, 0, 0, 2}, str("k"), str("1"), str("k"), str("2")});
  using Map = std::map<std::string, std::string>;
  EXPECT_EQ((decode<Map>(dup.data(), dup.size())), (Map{{"k", "2"}}));

  struct Row {
    const char* what;
    std::function<void()> decode_it;
    const char* message;
  };
  const auto bytes = [](Bytes b) { return b; };
  const std::vector<Row> rows = {
      {"severity 9",
       [&] {
         auto b = bytes({0, 0, 0, 9});
         decode<CheckIssueSeverity>(b.data(), b.size());
       },
       "Invalid CheckIssueSeverity enum value: 9"},
      {"error case 12",
       [&] {
         auto b = bytes({0, 0, 0, 12});
         decode<QuarnelStudioError>(b.data(), b.size());
       },
       "Invalid QuarnelStudioError enum value: 12"},
      {"payload case 4",
       [&] {
         auto b = bytes({0, 0, 0, 4});
         decode<ParsedDeepLink>(b.data(), b.size());
       },
       "Invalid ParsedDeepLink enum value: 4"},
      {"count -1",
       [&] {
         auto b = bytes({0xFF, 0xFF, 0xFF, 0xFF});
         decode<std::vector<Block>>(b.data(), b.size());
       },
       "length or count out of range: -1"},
      {"forged count",
       [&] {
         // The count claims 2147483647 elements with no bytes behind it. The failure must come
         // from reading the first element, 0 bytes left where 4 are needed, and not from an
         // attempt to reserve memory for the count.
         auto b = bytes({0x7F, 0xFF, 0xFF, 0xFF});
         decode<std::vector<Block>>(b.data(), b.size());
       },
       "not enough bytes remaining in buffer (0 < 4)"},
      {"bool 2",
       [&] {
         auto b = bytes({2});
         decode<bool>(b.data(), b.size());
       },
       "unexpected byte for Boolean"},
      {"tag 2",
       [&] {
         auto b = bytes({2});
         decode<std::optional<bool>>(b.data(), b.size());
       },
       "unexpected tag byte for Option"},
      {"surrogate",
       [&] {
         // ED A0 80 would be the surrogate U+D800. After ED the byte A0 is already out of range,
         // so the invalid sequence is 1 byte long and not 3.
         auto b = bytes({0, 0, 0, 3, 0xED, 0xA0, 0x80});
         decode<std::string>(b.data(), b.size());
       },
       "invalid UTF-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    try {
      row.decode_it();
      // Reached only when the decoder accepted the input, which is a failure for these rows.
      ADD_FAILURE() << "decoded";
    } catch (const WireError& e) {
      EXPECT_EQ(std::string(e.what()), row.message);
    }
  }
  const auto empty_vec = bytes({0, 0, 0, 0});
  EXPECT_TRUE((decode<std::vector<Block>>(empty_vec.data(), empty_vec.size())).empty());
}

TEST(Codec, LengthsBeyondASigned32BitNumberAreAnInternalFailure) {
  ByteSink s;
  // 2147483648 is one more than a signed 32-bit number can hold; the value below it still passes.
  // length() writes just the number, so no text of that size is needed. The error is a
  // length_error, not a WireError, because the fault lies in a value being encoded.
  EXPECT_THROW(s.length(std::size_t{1} << 31), std::length_error);
  EXPECT_NO_THROW(s.length((std::size_t{1} << 31) - 1));
}

}  // namespace

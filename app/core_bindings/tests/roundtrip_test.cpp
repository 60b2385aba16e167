// Every declared type through both codecs: the core writes, the bindings read and write
// back the same bytes, and the core reads the bindings' bytes as the value it wrote.

#include <gtest/gtest.h>

#include <random>

#include "core_bindings_probes.hpp"
#include "ffi_test_tables.hpp"

namespace b = quarnel::app::bindings;
namespace samples = quarnel::ffi::samples;
using quarnel::ffi::Bytes;

namespace {

// Gives the kind of the failure, or nothing when the bytes decode completely. finish() belongs to
// the attempt, as it is what reports left-over bytes. Other exceptions are not caught and fail the
// calling test.
template <class B>
std::optional<b::InternalErrorKind> read_failure(const Bytes& bytes) {
  try {
    b::Reader r(bytes.data(), bytes.size());
    (void)b::Codec<B>::read(r);
    r.finish();
    return std::nullopt;
  } catch (const b::BindingInternalError& e) {
    return e.kind;
  }
}

}  // namespace

TEST(RoundTrip, EveryTypeBothWaysWithIdenticalBytes) {
  std::size_t types = 0;
  // The lambda runs once for each pair of a core type and its counterpart in the bindings. A
  // failing ASSERT inside returns only from the lambda, so the remaining types are still checked.
  b::probes::for_each_type([&]<class C, class B>(const char* name) {
    SCOPED_TRACE(name);
    ++types;
    for (int k = 0; k < samples::Sampler<C>::variants + 2; ++k) {
      const C value = samples::Sampler<C>::make(k);
      const Bytes core = samples::bytes_of(quarnel::ffi::encode(value));
      b::Reader r(core.data(), core.size());
      const B lifted = b::Codec<B>::read(r);
      r.finish();
      b::Writer w;
      b::Codec<B>::write(w, lifted);
      // Comparing bytes as well as values catches a codec that writes a different form which its
      // own reader would accept.
      ASSERT_EQ(w.data(), core) << "sample " << k;
      EXPECT_TRUE(quarnel::ffi::decode<C>(w.data().data(), w.data().size()) == value)
          << "sample " << k;
      const B copy = lifted;
      EXPECT_EQ(copy, lifted);
      // Equal values must have equal hashes, or lookups in unordered containers would miss them.
      EXPECT_EQ(std::hash<B>{}(copy), std::hash<B>{}(lifted));
    }
    // Every strict prefix of the fullest sample runs out of bytes; one byte more is left over.
    Bytes full = samples::bytes_of(quarnel::ffi::encode(samples::Sampler<C>::make(1)));
    for (std::size_t n = 0; n < full.size(); ++n)
      ASSERT_EQ(read_failure<B>(Bytes(full.begin(), full.begin() + n)),
                b::InternalErrorKind::buffer_overflow)
          << n;
    full.push_back(0);
    // The value itself still decodes here; it is finish() that objects to the added byte.
    EXPECT_EQ(read_failure<B>(full), b::InternalErrorKind::incomplete_data);
  });
  // Guards against a type dropping out of the probes unnoticed. The number has to follow when a
  // type is added or removed.
  EXPECT_EQ(types, 78u);
}

TEST(RoundTrip, EnumCasesOutOfRangeAndLenientBools) {
  EXPECT_EQ(read_failure<b::WarningKind>({0, 0, 0, 2}), b::InternalErrorKind::unexpected_enum_case);
  // Case numbers start at 1, so 0 is invalid, while 3 is accepted below as removed.
  EXPECT_EQ(read_failure<b::BlockChangeKind>({0, 0, 0, 0}),
            b::InternalErrorKind::unexpected_enum_case);
  // The four zeros after the case would read as an empty message, so the case number is the only
  // thing wrong.
  EXPECT_EQ(read_failure<b::QuarnelStudioError>({0, 0, 0, 12, 0, 0, 0, 0}),
            b::InternalErrorKind::unexpected_enum_case);
  const Bytes removed{0, 0, 0, 3};
  b::Reader r(removed.data(), removed.size());
  EXPECT_EQ(b::Codec<b::BlockChangeKind>::read(r), b::BlockChangeKind::removed);

  const Bytes options{1, 2, 0, 0, 0, 1, 0};  // wide: 2 reads as true
  b::Reader o(options.data(), options.size());
  const auto read = b::Codec<b::TableOptions>::read(o);
  EXPECT_EQ(read.wide, true);
  EXPECT_EQ(read.tint, false);

  // Each optional line of a compared change stands alone.
  b::ComparedChange c{b::BlockChangeKind::modified, 1, 2, 5, std::nullopt};
  b::Writer w;
  b::Codec<b::ComparedChange>::write(w, c);
  // Four bytes for the case, eight for each of the two numbers, nine for the present line (a flag
  // and eight bytes) and one for the absent line: 30 in all.
  EXPECT_EQ(w.data().size(), 4u + 8 + 8 + 9 + 1);
  b::Reader back(w.data().data(), w.data().size());
  EXPECT_EQ(b::Codec<b::ComparedChange>::read(back), c);
}

TEST(RoundTrip, AForgedCountReservesNoMoreThanTheBytesHold) {
  // 0x7FFFFFFF strings announced in eight bytes fail at once, without a large reservation.
  EXPECT_EQ(read_failure<std::vector<std::string>>({0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}),
            b::InternalErrorKind::buffer_overflow);
  // No bytes follow the count, so the very first element fails.
  EXPECT_EQ(read_failure<std::vector<b::RenderResult>>({0x7F, 0xFF, 0xFF, 0xFF}),
            b::InternalErrorKind::buffer_overflow);
}

TEST(RoundTrip, MutatedBuffersDecodeOrFailCleanly) {
  // A fixed seed makes a failure repeatable. The generator is shared by all types, so adding one
  // changes the mutations of those after it.
  std::mt19937 rng(20261216);
  b::probes::for_each_type([&]<class C, class B>(const char* name) {
    SCOPED_TRACE(name);
    const Bytes base = samples::bytes_of(quarnel::ffi::encode(samples::Sampler<C>::make(1)));
    for (int i = 0; i < 300; ++i) {
      Bytes m = base;
      const int edits = 1 + static_cast<int>(rng() % 3);
      for (int e = 0; e < edits; ++e) {
        // Earlier deletions may have emptied the buffer, and the modulo below would then divide by
        // zero.
        if (m.empty()) {
          m.push_back(static_cast<std::uint8_t>(rng()));
          continue;
        }
        const std::size_t at = rng() % m.size();
        switch (rng() % 3) {
          case 0:
            m[at] = static_cast<std::uint8_t>(rng());
            break;
          case 1:
            m.erase(m.begin() + static_cast<std::ptrdiff_t>(at));
            break;
          default:
            m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng()));
            break;
        }
      }
      (void)read_failure<B>(m);  // only a BindingInternalError may come out
    }
  });
}

// Bindings generated from the small test declaration, over entries generated from it too:
// both halves of the generator meet across a real crossing.

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "core_bindings.hpp"
#include "core_bindings_probes.hpp"
#include "ffi_bodies.hpp"
#include "ffi_test_tables.hpp"
#include "frame_family_counter.hpp"
#include "frame_family_ffi.h"
#include "quarnel/ffi/frame.hpp"

// --- the core side: the test family's bodies and the buffer entries --------------------------

namespace quarnel::ffi::frame_test {

// Hands the bytes back untouched, so a difference the test sees comes from the crossing and not
// from this body.
std::string echo(std::string text) { return text; }
std::expected<std::string, TestError> fail_declared(std::string message) {
  return std::unexpected(TestError{TestError::Boom{std::move(message)}});
}
std::expected<std::uint32_t, TestError> fail_plain() {
  return std::unexpected(TestError{TestError::Plain{}});
}
// Declares TestError but throws something else, so the caller must receive a BindingInternalError
// carrying the what() text instead of a TestError.
std::expected<std::string, TestError> throw_std(std::string text) {
  throw std::runtime_error(text);
}
// The thrown int is no std::exception and has no what() text, which is why the death test expects
// the fixed words "Unknown panic!".
std::uint64_t throw_other() { throw 42; }

// The result_ bodies call this on the left of a comma operator. It runs first, so with fail set
// the exception leaves before a result value exists.
static void maybe_fail(bool fail) {
  if (fail) throw std::runtime_error("boom");
}
bool result_bool(bool fail) { return maybe_fail(fail), true; }
std::uint8_t result_u8(bool fail) { return maybe_fail(fail), 200; }
std::int32_t result_i32(bool fail) { return maybe_fail(fail), -5; }
// Bit 40 lies outside 32 bits, so a crossing that narrowed the value would return 0.
std::uint64_t result_u64(bool fail) { return maybe_fail(fail), 1ULL << 40; }
// Negative zero compares equal to 0.0, so the test has to look at the sign bit rather than the
// value.
double result_f64(bool fail) { return maybe_fail(fail), -0.0; }
std::string result_text(bool fail) { return maybe_fail(fail), "ok"; }
// The ü takes two bytes in UTF-8, so a length counted in characters instead of bytes would break
// this list.
Pair result_pair(bool fail) { return maybe_fail(fail), Pair{"p", {"t", "ü"}}; }
std::expected<void, TestError> result_void(bool fail) {
  return maybe_fail(fail), std::expected<void, TestError>{};
}

// Sums what it was sent, so the test sees every argument arrive intact.
std::uint32_t lift_all(bool flag, std::string text, Pair pair,
                       std::optional<std::vector<std::string>> names,
                       std::map<std::string, std::string> tags, Bytes blob, Shade shade,
                       std::uint32_t count) {
  // Sizes are counted in bytes. The flag adds 1000 and the dark shade 100, well above the small
  // sizes, so a wrong total hints at which argument was lost.
  std::uint32_t sum = (flag ? 1000 : 0) +
                      static_cast<std::uint32_t>(text.size() + pair.name.size() + pair.tags.size() +
                                                 tags.size() + blob.size()) +
                      count;
  // An absent list and an empty list both add nothing, so the sum cannot tell those two apart.
  if (names)
    for (const auto& n : *names) sum += static_cast<std::uint32_t>(n.size());
  return sum + (shade == Shade::dark ? 100 : 0);
}

std::expected<std::unique_ptr<Counter>, TestError> Counter::create(std::int64_t start) {
  // The refusal comes before make_unique, so a failed create leaves the live count where it was.
  if (start < 0) return std::unexpected(TestError{TestError::Boom{"negative start"}});
  return std::make_unique<Counter>(start);
}
// A zero delta is the declared failure and leaves value_ unchanged. The bool takes no part in the
// result.
std::expected<std::int64_t, TestError> Counter::add(std::int64_t delta, bool) {
  if (delta == 0) return std::unexpected(TestError{TestError::Plain{}});
  // Returns the total after the addition. The concurrency test calls this from eight threads and
  // relies on no addition being lost.
  return value_ += delta;
}
// The return type has no error side, so this exception cannot come back as a value and the binding
// stops the process.
std::string Counter::explode(std::vector<std::string>) { throw std::logic_error("exploded"); }

}  // namespace quarnel::ffi::frame_test

extern "C" CoreBuffer quarnel_studio_ffi_buffer_from_bytes(CallerBytes bytes,
                                                           CoreCallStatus* status) noexcept {
  // The entry is noexcept, so an exception that left it would end the process. The check therefore
  // throws inside the body given to guard, which reports through status.
  return quarnel::ffi::frame::guard<CoreBuffer>(status, [&] {
    // A null pointer is accepted with length 0, the empty text. The negative check must precede
    // the cast below, where -1 would become a huge size_t.
    if (bytes.len < 0 || (bytes.data == nullptr && bytes.len != 0))
      throw std::invalid_argument("bad bytes");
    return quarnel::ffi::frame::copy_buffer(bytes.data, static_cast<std::size_t>(bytes.len));
  });
}

extern "C" void quarnel_studio_ffi_buffer_free(CoreBuffer buffer, CoreCallStatus* status) noexcept {
  quarnel::ffi::frame::guard<void>(status, [&] { quarnel::ffi::frame::release_buffer(buffer); });
}

// --- the bindings side ------------------------------------------------------------------------

namespace bt = quarnel::app::bindings_test;
namespace b = quarnel::app::bindings;
using quarnel::ffi::frame_test::Counter;

TEST(FrameFamily, ValuesDeclaredErrorsAndPanicsAcrossTheCrossing) {
  EXPECT_EQ(bt::echo("Grüße 🙂"), "Grüße 🙂");
  EXPECT_EQ(bt::echo("a\xFF"),
            "a\xEF\xBF\xBD");  // the core keeps the bytes, the bindings repair them
  // Empty text crosses as a length of zero and must come back as a value, not as a failure.
  EXPECT_EQ(bt::echo(""), "");

  const auto declared = bt::fail_declared("told you");
  ASSERT_FALSE(declared);
  // std::get throws if the variant holds the other alternative, so this also proves that the error
  // arrived as a declared one.
  EXPECT_EQ(std::get<bt::TestError>(declared.error()),
            (bt::TestError{bt::TestError::Boom{"told you"}}));
  EXPECT_EQ(std::get<bt::TestError>(bt::fail_plain().error()),
            (bt::TestError{bt::TestError::Plain{}}));
  EXPECT_EQ(b::failure_message(bt::fail_plain().error()), "QuarnelStudioCore.TestError.Plain");

  const auto thrown = bt::throw_std("kaputt");
  ASSERT_FALSE(thrown);
  EXPECT_EQ(std::get<b::BindingInternalError>(thrown.error()),
            (b::BindingInternalError{b::InternalErrorKind::core_panic, "kaputt"}));
  // A void result has no value to compare; success is just the expected holding no error.
  EXPECT_TRUE(bt::result_void(false));
  EXPECT_EQ(std::get<b::BindingInternalError>(bt::result_void(true).error()).detail, "boom");
}

TEST(FrameFamily, EveryResultKind) {
  EXPECT_TRUE(bt::result_bool(false));
  EXPECT_EQ(bt::result_u8(false), 200);
  EXPECT_EQ(bt::result_i32(false), -5);
  EXPECT_EQ(bt::result_u64(false), 1ULL << 40);
  EXPECT_TRUE(std::signbit(bt::result_f64(false)));
  EXPECT_EQ(bt::result_text(false), "ok");
  EXPECT_EQ(bt::result_pair(false), (bt::Pair{"p", {"t", "ü"}}));
}

TEST(FrameFamily, EveryArgumentKindArrives) {
  const std::uint32_t sum =
      bt::lift_all(true, "abc", bt::Pair{"n", {"x", "y"}}, std::vector<std::string>{"ab", "c"},
                   {{"k", "v"}}, b::Bytes{1, 2, 3, 4}, bt::Shade::dark, 7);
  // The terms follow the parameters: flag, text, pair name, two pair tags, one map entry, four
  // blob bytes, count, then the name bytes "ab" and "c", then the shade. Together they make 1121.
  EXPECT_EQ(sum, 1000u + 3 + 1 + 2 + 1 + 4 + 7 + 3 + 100);
  // The core refuses ill-formed text inside a compound value; the bindings send U+FFFD.
  const std::uint32_t repaired =
      bt::lift_all(false, "", bt::Pair{"\xFF", {}}, std::vector<std::string>{"\xC3"}, {}, {},
                   bt::Shade::light, 0);
  // Each lone invalid byte becomes U+FFFD, three bytes in UTF-8: three for the pair's name and
  // three for the single list entry.
  EXPECT_EQ(repaired, 3u + 3u);
}

TEST(FrameFamily, FailuresOfNonThrowingBindingsStop) {
  // In this style the child process runs the test binary again up to the death statement instead
  // of continuing from a plain fork, which matters once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH((void)bt::throw_other(), "Fatal error: Unknown panic!");
  EXPECT_DEATH((void)bt::result_pair(true), "Fatal error: boom");
}

TEST(FrameFamily, HandlesCountTheirReferences) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Counts are compared with this starting value, so objects that already live elsewhere do not
  // disturb the test.
  const int before = Counter::live;
  {
    auto made = bt::Counter::create(5);
    ASSERT_TRUE(made);
    bt::Counter counter = std::move(*made);
    EXPECT_EQ(*counter.add(2, true), 7);
    EXPECT_EQ(counter.value(), 7);
    EXPECT_EQ(std::get<bt::TestError>(counter.add(0, true).error()),
              (bt::TestError{bt::TestError::Plain{}}));
    EXPECT_EQ(Counter::live, before + 1);
    // The move hands the reference to other without taking a new one; counter must not be used
    // from here on.
    bt::Counter other = std::move(counter);
    {
      // clone_handle takes one more reference to the same core object, and from_handle makes
      // second its owner. The value 7 also shows that the refused zero addition changed nothing.
      // When second goes out of scope it gives back its own reference, and the object lives on
      // through other.
      bt::Counter second = bt::Counter::from_handle(other.clone_handle());
      EXPECT_EQ(second.value(), 7);
    }
    EXPECT_EQ(Counter::live, before + 1);
    // The process that dies is the child, so other stays usable in the parent and still frees its
    // object at the end of the scope.
    EXPECT_DEATH((void)other.explode({}), "Fatal error: exploded");
  }
  EXPECT_EQ(Counter::live, before);
  EXPECT_EQ(std::get<bt::TestError>(bt::Counter::create(-1).error()),
            (bt::TestError{bt::TestError::Boom{"negative start"}}));
  // The refused create must not leave a half-made object behind.
  EXPECT_EQ(Counter::live, before);
}

TEST(FrameFamily, ConcurrentClonesCallsAndFreesOfOneObject) {
  const int before = Counter::live;
  {
    // The result is dereferenced without a check because create refuses only negative starts and 0
    // passes.
    auto shared = std::make_shared<bt::Counter>(std::move(*bt::Counter::create(0)));
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([shared] {
        // Each round takes a reference, calls through it and drops it, so clones, calls and frees
        // overlap across the threads while shared keeps the object alive.
        for (int k = 0; k < 100; ++k) {
          bt::Counter own = bt::Counter::from_handle(shared->clone_handle());
          (void)own.add(1, true);
          (void)shared->value();
        }
      });
    // All threads must finish before the total is read: 8 threads times 100 rounds of adding 1
    // give 800.
    for (auto& t : threads) t.join();
    EXPECT_EQ(shared->value(), 800);
    EXPECT_EQ(Counter::live, before + 1);
  }
  EXPECT_EQ(Counter::live, before);
}

TEST(FrameFamily, TypesRoundTripThroughBothCodecs) {
  // C is the core's type and B the bindings' type for the same declaration; the template lambda
  // receives both as explicit template arguments.
  bt::probes::for_each_type([]<class C, class B>(const char* name) {
    SCOPED_TRACE(name);
    for (int k = 0; k < quarnel::ffi::samples::Sampler<C>::variants; ++k) {
      const C value = quarnel::ffi::samples::Sampler<C>::make(k);
      // The two types cannot be compared directly, so the bytes are: the core encodes, the
      // bindings decode and encode again. A field that is dropped, reordered or given another
      // width on either side shows up as different bytes.
      const auto core = quarnel::ffi::samples::bytes_of(quarnel::ffi::encode(value));
      b::Reader r(core.data(), core.size());
      const B lifted = b::Codec<B>::read(r);
      b::Writer w;
      b::Codec<B>::write(w, lifted);
      EXPECT_EQ(w.data(), core);
    }
  });
}

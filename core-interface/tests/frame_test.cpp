// The frame through generated entries of a test family: statuses, zero values, lifting
// messages, buffer release and handle counts.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ffi_bodies.hpp"
#include "frame_family_counter.hpp"
#include "frame_family_ffi.h"
#include "quarnel/ffi/frame.hpp"

namespace quarnel::ffi::frame_test {

namespace {
// Counts how often the body of lift_all was entered. Tests compare it before and after a call to
// prove that a failed argument keeps the body from running.
std::atomic<int> lift_all_runs{0};
}

std::string echo(std::string text) { return text; }
std::expected<std::string, TestError> fail_declared(std::string message) {
  return std::unexpected(TestError{TestError::Boom{std::move(message)}});
}
std::expected<std::uint32_t, TestError> fail_plain() {
  return std::unexpected(TestError{TestError::Plain{}});
}
std::expected<std::string, TestError> throw_std(std::string text) {
  // Throws although the signature could return a TestError, so the entry has to report code 2
  // (internal failure) and not code 1 (declared error).
  throw std::runtime_error(text);
}
// An int is not a std::exception and has no what() text, so the entry needs a fallback message of
// its own.
std::uint64_t throw_other() { throw 42; }

// Shared by the result_ bodies below. The comma operator runs it first, so with fail set the
// exception leaves before any result is built.
static void maybe_fail(bool fail) {
  if (fail) throw std::runtime_error("boom");
}
bool result_bool(bool fail) { return maybe_fail(fail), true; }
// The success values are all non-zero, so they can't be mistaken for the zero value given on
// failure. 1ULL << 40 also has its low 32 bits clear, so a result cut to 32 bits would show up as
// 0.
std::uint8_t result_u8(bool fail) { return maybe_fail(fail), 200; }
std::int32_t result_i32(bool fail) { return maybe_fail(fail), -5; }
std::uint64_t result_u64(bool fail) { return maybe_fail(fail), 1ULL << 40; }
double result_f64(bool fail) { return maybe_fail(fail), 2.5; }
std::string result_text(bool fail) { return maybe_fail(fail), "ok"; }
Pair result_pair(bool fail) { return maybe_fail(fail), Pair{"p", {"t"}}; }
std::expected<void, TestError> result_void(bool fail) {
  return maybe_fail(fail), std::expected<void, TestError>{};
}

// Takes one argument of each kind the lifting tests break. Only count is used: returning it shows
// that the last argument arrived intact after all the buffers before it.
std::uint32_t lift_all(bool, std::string, Pair, std::optional<std::vector<std::string>>,
                       std::map<std::string, std::string>, Bytes, Shade, std::uint32_t count) {
  ++lift_all_runs;
  return count;
}

std::expected<std::unique_ptr<Counter>, TestError> Counter::create(std::int64_t start) {
  // Refused before a Counter is built, so live stays unchanged on this path.
  if (start < 0) return std::unexpected(TestError{TestError::Boom{"negative start"}});
  return std::make_unique<Counter>(start);
}
// A delta of 0 is the declared failure. The bool is ignored here; it exists so that a test can
// pass a byte such as 2 and make lifting fail after the handle was handed over.
std::expected<std::int64_t, TestError> Counter::add(std::int64_t delta, bool) {
  if (delta == 0) return std::unexpected(TestError{TestError::Plain{}});
  // The atomic += returns the new value in one step, so concurrent calls lose no addition: start 5
  // and delta 3 give 8.
  return value_ += delta;
}
std::string Counter::explode(std::vector<std::string>) { throw std::logic_error("exploded"); }

}  // namespace quarnel::ffi::frame_test

namespace {

using quarnel::ffi::Bytes;
namespace frame = quarnel::ffi::frame;
using quarnel::ffi::frame_test::Counter;

// Copies the bytes into a buffer from the frame's own allocator. Passing it to an entry hands over
// ownership, so the test must not release it afterwards.
CoreBuffer buf(const Bytes& b) { return frame::copy_buffer(b.data(), b.size()); }
CoreBuffer text_buf(std::string_view s) { return frame::copy_buffer(s.data(), s.size()); }

// Copies the content out, then releases the buffer. The struct comes by value, so the caller's
// copy still holds the old pointer and must not be read or released again.
std::string take_text(CoreBuffer b) {
  std::string s(reinterpret_cast<const char*>(b.data), b.len);
  frame::release_buffer(b);
  return s;
}

Bytes take_bytes(CoreBuffer b) {
  Bytes out(b.data, b.data + b.len);
  frame::release_buffer(b);
  return out;
}

// Tells the zero value of a failed call from an empty string, which also has length and capacity 0
// but a non-null data pointer.
bool is_zero(const CoreBuffer& b) { return b.capacity == 0 && b.len == 0 && b.data == nullptr; }

// Owns a status for one or more calls. The overloaded operator& lets tests write &st where an
// entry wants a CoreCallStatus*. There is no destructor, so a test that causes an error has to
// take or release errorBuf itself.
struct Status {
  CoreCallStatus s{0, {0, 0, nullptr}};
  CoreCallStatus* operator&() { return &s; }
  // The message of a code-2 status; releases it.
  std::string message() {
    std::string m = take_text(s.errorBuf);
    // Clears the pointer that take_text has just released, so the status doesn't keep a dangling
    // one.
    s.errorBuf = {0, 0, nullptr};
    return m;
  }
};

TEST(FrameStatus, SuccessLeavesTheCallersStatusUntouched) {
  std::uint8_t marker = 0;
  // The error buffer starts with recognisable junk instead of zeros, so any write to it on success
  // would show. It points at a local variable and must not be released.
  CoreCallStatus st{0, {123, 45, &marker}};
  const std::string out = take_text(quarnel_studio_ffi_fn_func_echo(text_buf("héllo \xff"), &st));
  EXPECT_EQ(out, "héllo \xff");  // a top-level String crosses unchecked
  EXPECT_EQ(st.code, 0);
  EXPECT_EQ(st.errorBuf.capacity, 123u);
  EXPECT_EQ(st.errorBuf.len, 45u);
  EXPECT_EQ(st.errorBuf.data, &marker);

  const CoreBuffer empty = quarnel_studio_ffi_fn_func_echo(text_buf(""), &st);
  EXPECT_EQ(empty.len, 0u);
  EXPECT_EQ(empty.capacity, 0u);
  // A non-null pointer is what separates a successful empty string from the zero value of a
  // failure.
  EXPECT_NE(empty.data, nullptr);
  frame::release_buffer(empty);
}

TEST(FrameStatus, DeclaredErrorsAreSerialisedWithCodeOne) {
  Status st;
  EXPECT_TRUE(is_zero(quarnel_studio_ffi_fn_func_fail_declared(text_buf("m"), &st)));
  EXPECT_EQ(st.s.code, 1);
  // The error is a big-endian 4-byte case number, then its fields. Boom is case 1, followed by the
  // text length 1 and the byte 'm'.
  EXPECT_EQ(take_bytes(st.s.errorBuf), (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 'm'}));

  Status plain;
  EXPECT_EQ(quarnel_studio_ffi_fn_func_fail_plain(&plain), 0u);
  EXPECT_EQ(plain.s.code, 1);
  // Plain is the second case, counted from 1, and has no fields, so the four bytes of the number
  // are everything.
  EXPECT_EQ(take_bytes(plain.s.errorBuf), (Bytes{0, 0, 0, 2}));
}

TEST(FrameStatus, InternalFailuresAreCodeTwoWithTheirText) {
  Status st;
  EXPECT_TRUE(is_zero(quarnel_studio_ffi_fn_func_throw_std(text_buf("boom"), &st)));
  EXPECT_EQ(st.s.code, 2);
  // The text of a code-2 status fills the whole buffer with no length in front, unlike the string
  // inside a declared error.
  EXPECT_EQ(st.message(), "boom");

  Status other;
  EXPECT_EQ(quarnel_studio_ffi_fn_func_throw_other(&other), 0u);
  EXPECT_EQ(other.s.code, 2);
  EXPECT_EQ(other.message(), "Unknown panic!");

  // Without a status there is nowhere to report, but still no crash and the zero value.
  EXPECT_TRUE(is_zero(quarnel_studio_ffi_fn_func_throw_std(text_buf("boom"), nullptr)));
}

// Runs each entry twice, with fail 0 and fail 1. The lambdas reduce the different result types to
// one question, whether the result is the zero value, so a single loop can check them all.
TEST(FrameStatus, EveryResultKindHasItsZeroValueOnFailure) {
  struct Row {
    const char* kind;
    std::function<bool(std::int8_t, CoreCallStatus*)>
        call;  // true when the result is the zero value
  };
  const std::vector<Row> rows = {
      {"bool", [](std::int8_t f,
                  CoreCallStatus* s) { return quarnel_studio_ffi_fn_func_result_bool(f, s) == 0; }},
      {"u8", [](std::int8_t f,
                CoreCallStatus* s) { return quarnel_studio_ffi_fn_func_result_u8(f, s) == 0; }},
      {"i32", [](std::int8_t f,
                 CoreCallStatus* s) { return quarnel_studio_ffi_fn_func_result_i32(f, s) == 0; }},
      {"u64", [](std::int8_t f,
                 CoreCallStatus* s) { return quarnel_studio_ffi_fn_func_result_u64(f, s) == 0; }},
      {"f64", [](std::int8_t f,
                 CoreCallStatus* s) { return quarnel_studio_ffi_fn_func_result_f64(f, s) == 0.0; }},
      {"text",
       [](std::int8_t f, CoreCallStatus* s) {
         CoreBuffer b = quarnel_studio_ffi_fn_func_result_text(f, s);
         const bool zero = is_zero(b);
         // Released after the check in both runs: the success run would leak its text otherwise,
         // and the failure run hands in the zero buffer.
         frame::release_buffer(b);
         return zero;
       }},
      {"record",
       [](std::int8_t f, CoreCallStatus* s) {
         CoreBuffer b = quarnel_studio_ffi_fn_func_result_pair(f, s);
         const bool zero = is_zero(b);
         frame::release_buffer(b);
         return zero;
       }},
      {"void",
       [](std::int8_t f, CoreCallStatus* s) {
         quarnel_studio_ffi_fn_func_result_void(f, s);
         // There is no result to look at, so this is true even on success, which is why the loop
         // below makes an exception for "void".
         return true;
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    Status ok;
    // A success must differ from the zero value, otherwise the failure check further down would
    // prove nothing.
    EXPECT_TRUE(!row.call(0, &ok) || std::string(row.kind) == "void");
    EXPECT_EQ(ok.s.code, 0);
    EXPECT_TRUE(is_zero(ok.s.errorBuf));

    Status failed;
    EXPECT_TRUE(row.call(1, &failed));
    EXPECT_EQ(failed.s.code, 2);
    EXPECT_EQ(failed.message(), "boom");
  }
  Status st;
  // The record is its fields in order with nothing between them: text length 1 and 'p', then list
  // count 1, text length 1 and 't'.
  EXPECT_EQ(take_bytes(quarnel_studio_ffi_fn_func_result_pair(0, &st)),
            (Bytes{0, 0, 0, 1, 'p', 0, 0, 0, 1, 0, 0, 0, 1, 't'}));
}

// The arguments of lift_all, valid unless a row breaks one of them.
struct LiftArgs {
  std::int8_t flag = 1;
  CoreBuffer text = text_buf("t");
  CoreBuffer pair = buf({0, 0, 0, 1, 'n', 0, 0, 0, 0});
  // The first byte marks the optional as present, then come the count 1, the text length 2 and
  // "ab".
  CoreBuffer names = buf({1, 0, 0, 0, 1, 0, 0, 0, 2, 'a', 'b'});
  // The count is 2 and both entries use the key 'k', with the values "1" and "2". A repeated key
  // is accepted and doesn't fail the call.
  CoreBuffer tags =
      buf({0, 0, 0, 2, 0, 0, 0, 1, 'k', 0, 0, 0, 1, '1', 0, 0, 0, 1, 'k', 0, 0, 0, 1, '2'});
  // Raw bytes are not checked as text, so 0xFF is valid here although it would be refused inside a
  // string.
  CoreBuffer blob = buf({0, 0, 0, 2, 0xFF, 0x00});
  CoreBuffer shade = buf({0, 0, 0, 2});

  static void replace(CoreBuffer& b, const Bytes& bytes) {
    // The entry only gets the buffer that is in the field at the time of the call, so the valid
    // one has to be released before it is overwritten.
    frame::release_buffer(b);
    b = buf(bytes);
  }
  std::uint32_t call(CoreCallStatus* st) {
    return quarnel_studio_ffi_fn_func_lift_all(flag, text, pair, names, tags, blob, shade, 77, st);
  }
};

TEST(FrameLifting, ValidArgumentsReachTheBody) {
  LiftArgs args;
  Status st;
  // The counter is shared by the whole process and other tests raise it too, so only the
  // difference counts.
  const int before = quarnel::ffi::frame_test::lift_all_runs;
  EXPECT_EQ(args.call(&st), 77u);
  EXPECT_EQ(st.s.code, 0);
  EXPECT_EQ(quarnel::ffi::frame_test::lift_all_runs, before + 1);
}

// Each row spoils one valid argument set and expects the complete message. Together the rows also
// fix the order of checks: arguments are lifted in declaration order and the first failure is the
// one reported.
TEST(FrameLifting, FailuresNameTheArgumentWordForWord) {
  struct Row {
    const char* what;
    std::function<void(LiftArgs&)> spoil;
    const char* message;
  };
  const std::vector<Row> rows = {
      {"bool 2", [](LiftArgs& a) { a.flag = 2; },
       "Failed to convert arg 'flag':\nunexpected byte for Boolean"},
      {"bool -1", [](LiftArgs& a) { a.flag = -1; },
       "Failed to convert arg 'flag':\nunexpected byte for Boolean"},
      {"first failure wins",
       [](LiftArgs& a) {
         a.flag = 2;
         // The pair is broken as well, but flag comes earlier in the signature, so its message
         // wins.
         LiftArgs::replace(a.pair, {0});
       },
       "Failed to convert arg 'flag':\nunexpected byte for Boolean"},
      {"broken text buffer",
       [](LiftArgs& a) {
         frame::release_buffer(a.text);
         // A length without data can't come from copy_buffer, so the struct is filled in by hand.
         a.text = CoreBuffer{0, 3, nullptr};
       },
       "Failed to convert arg 'text':\nbuffer has no data but a non-zero length"},
      {"junk",
       [](LiftArgs& a) {
         // The pair is complete after 9 bytes: length, 'n' and an empty list count. The tenth byte
         // is left over, hence count 1.
         LiftArgs::replace(a.pair, {0, 0, 0, 1, 'n', 0, 0, 0, 0, 9});
       },
       "Failed to convert arg 'pair':\njunk data left in buffer after lifting (count: 1)"},
      {"short",
       [](LiftArgs& a) {
         LiftArgs::replace(a.pair, {0, 0});
       },
       "Failed to convert arg 'pair':\nnot enough bytes remaining in buffer (2 < 4)"},
      {"empty", [](LiftArgs& a) { LiftArgs::replace(a.pair, {}); },
       "Failed to convert arg 'pair':\nnot enough bytes remaining in buffer (0 < 4)"},
      {"bad utf-8",
       [](LiftArgs& a) {
         // The text is two bytes long: 'a' at index 0 is fine, and 0xFF at index 1 can't begin any
         // UTF-8 character.
         LiftArgs::replace(a.pair, {0, 0, 0, 2, 'a', 0xFF, 0, 0, 0, 0});
       },
       "Failed to convert arg 'pair':\ninvalid UTF-8 sequence of 1 bytes from index 1"},
      {"cut utf-8",
       [](LiftArgs& a) {
         // 0xE2 begins a three-byte character, but the text ends right after it, so it is reported
         // as incomplete and not as invalid.
         LiftArgs::replace(a.pair, {0, 0, 0, 2, 'a', 0xE2, 0, 0, 0, 0});
       },
       "Failed to convert arg 'pair':\nincomplete UTF-8 byte sequence from index 1"},
      {"tag", [](LiftArgs& a) { LiftArgs::replace(a.names, {2}); },
       "Failed to convert arg 'names':\nunexpected tag byte for Option"},
      {"negative count",
       [](LiftArgs& a) {
         // Counts are read as signed 32-bit numbers, so four 0xFF bytes mean -1.
         LiftArgs::replace(a.names, {1, 0xFF, 0xFF, 0xFF, 0xFF});
       },
       "Failed to convert arg 'names':\nlength or count out of range: -1"},
      {"forged count",
       [](LiftArgs& a) {
         // 0x7FFFFFFF is the largest positive count and passes the range check. The failure must
         // come from the first missing key, with 0 bytes left where 4 are needed, and not from
         // making room for two billion entries.
         LiftArgs::replace(a.tags, {0x7F, 0xFF, 0xFF, 0xFF});
       },
       "Failed to convert arg 'tags':\nnot enough bytes remaining in buffer (0 < 4)"},
      {"long data",
       [](LiftArgs& a) {
         // The length claims 5 bytes while only 2 follow it.
         LiftArgs::replace(a.blob, {0, 0, 0, 5, 1, 2});
       },
       "Failed to convert arg 'blob':\nnot enough bytes remaining in buffer (2 < 5)"},
      {"enum 3",
       [](LiftArgs& a) {
         LiftArgs::replace(a.shade, {0, 0, 0, 3});
       },
       "Failed to convert arg 'shade':\nInvalid Shade enum value: 3"},
      {"enum 0 before junk",
       [](LiftArgs& a) {
         // There is also a byte too many, but the value is checked while reading, before the test
         // for leftover bytes.
         LiftArgs::replace(a.shade, {0, 0, 0, 0, 1});
       },
       "Failed to convert arg 'shade':\nInvalid Shade enum value: 0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    LiftArgs args;
    row.spoil(args);
    Status st;
    const int before = quarnel::ffi::frame_test::lift_all_runs;
    // Every buffer is handed over even when an earlier one fails; LeakSanitizer checks
    // that the entry released them all.
    EXPECT_EQ(args.call(&st), 0u);
    EXPECT_EQ(st.s.code, 2);
    EXPECT_EQ(st.message(), row.message);
    EXPECT_EQ(quarnel::ffi::frame_test::lift_all_runs, before);
  }
}

// A handle is the address of the object's SharedHeader. This reads the count without taking a
// reference, so the caller must still hold one.
std::int64_t count_of(std::uint64_t handle) {
  return reinterpret_cast<frame::SharedHeader*>(handle)->strong.load();
}

TEST(FrameHandles, MethodsConsumeOneReferenceOnEveryPath) {
  Status st;
  // A constructor returns a handle that carries the one and only reference.
  const std::uint64_t h = quarnel_studio_ffi_fn_constructor_counter_new(5, &st);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(count_of(h), 1);
  EXPECT_EQ(Counter::live, 1);

  // Success, a declared error, a lifting failure, a body that throws and one whose
  // argument buffer fails: each takes the clone it was given and leaves the count alone.
  EXPECT_EQ(quarnel_studio_ffi_fn_method_counter_add(quarnel_studio_ffi_fn_clone_counter(h, &st), 3,
                                                     1, &st),
            8);
  EXPECT_EQ(st.s.code, 0);
  EXPECT_EQ(count_of(h), 1);

  Status declared;
  // A delta of 0 makes the body return its declared error. The clone reports to st and the method
  // to its own status, so the two outcomes stay apart.
  quarnel_studio_ffi_fn_method_counter_add(quarnel_studio_ffi_fn_clone_counter(h, &st), 0, 1,
                                           &declared);
  EXPECT_EQ(declared.s.code, 1);
  frame::release_buffer(declared.s.errorBuf);
  EXPECT_EQ(count_of(h), 1);

  Status lift;
  // The check byte 2 fails to lift, so the body doesn't run, yet the handle passed with it is
  // still used up.
  quarnel_studio_ffi_fn_method_counter_add(quarnel_studio_ffi_fn_clone_counter(h, &st), 1, 2,
                                           &lift);
  EXPECT_EQ(lift.message(), "Failed to convert arg 'check':\nunexpected byte for Boolean");
  EXPECT_EQ(count_of(h), 1);

  Status thrown;
  // An empty list is valid, so the body runs and throws. The next call claims one name without any
  // bytes for it and fails before the body.
  frame::release_buffer(quarnel_studio_ffi_fn_method_counter_explode(
      quarnel_studio_ffi_fn_clone_counter(h, &st), buf({0, 0, 0, 0}), &thrown));
  EXPECT_EQ(thrown.message(), "exploded");
  Status bad_names;
  frame::release_buffer(quarnel_studio_ffi_fn_method_counter_explode(
      quarnel_studio_ffi_fn_clone_counter(h, &st), buf({0, 0, 0, 1}), &bad_names));
  EXPECT_EQ(bad_names.message(),
            "Failed to convert arg 'names':\nnot enough bytes remaining in buffer (0 < 4)");
  EXPECT_EQ(count_of(h), 1);
  EXPECT_EQ(Counter::live, 1);

  // The last reference goes with the method call that consumes it.
  EXPECT_EQ(quarnel_studio_ffi_fn_method_counter_value(h, &st), 8);
  EXPECT_EQ(Counter::live, 0);
}

TEST(FrameHandles, LastReferenceDestroysOnFailureToo) {
  Status st;
  const std::uint64_t h = quarnel_studio_ffi_fn_constructor_counter_new(1, &st);
  Status lift;
  // Passes the only reference straight in, with the bad check byte 7. The failing call must drop
  // it and so destroy the Counter.
  quarnel_studio_ffi_fn_method_counter_add(h, 1, 7, &lift);
  EXPECT_EQ(lift.s.code, 2);
  frame::release_buffer(lift.s.errorBuf);
  EXPECT_EQ(Counter::live, 0);

  const std::uint64_t g = quarnel_studio_ffi_fn_constructor_counter_new(1, &st);
  // The clone raises the count to 2 and the free brings it back to 1, so the object lives until g
  // itself is freed.
  quarnel_studio_ffi_fn_free_counter(quarnel_studio_ffi_fn_clone_counter(g, &st), &st);
  EXPECT_EQ(Counter::live, 1);
  quarnel_studio_ffi_fn_free_counter(g, &st);
  EXPECT_EQ(Counter::live, 0);
  EXPECT_EQ(st.s.code, 0);
}

TEST(FrameHandles, ConstructorErrorsAndNullHandles) {
  Status st;
  EXPECT_EQ(quarnel_studio_ffi_fn_constructor_counter_new(-1, &st), 0u);
  EXPECT_EQ(st.s.code, 1);
  // Case number 1 for Boom, then the length 14 and the characters of "negative start".
  EXPECT_EQ(take_bytes(st.s.errorBuf),
            (Bytes{0,   0,   0,   1,   0,   0,   0,   14,  'n', 'e', 'g',
                   'a', 't', 'i', 'v', 'e', ' ', 's', 't', 'a', 'r', 't'}));
  EXPECT_EQ(Counter::live, 0);

  Status null;
  // A null handle is an internal failure whose message names the class and the method, and the
  // result is the zero value.
  EXPECT_EQ(quarnel_studio_ffi_fn_method_counter_value(0, &null), 0);
  EXPECT_EQ(null.message(), "null handle passed to Counter.value");
  // Clone and free of the null handle do nothing.
  EXPECT_EQ(quarnel_studio_ffi_fn_clone_counter(0, &st), 0u);
  quarnel_studio_ffi_fn_free_counter(0, &st);
}

// Eight threads each make 500 additions of 1, so the final value is 8 * 500 = 4000. The reference
// held in h keeps the object alive throughout, and each iteration has its own status because a
// shared one would be a data race.
TEST(FrameHandles, ConcurrentCloneCallAndFree) {
  Status st;
  const std::uint64_t h = quarnel_studio_ffi_fn_constructor_counter_new(0, &st);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([h] {
      for (int i = 0; i < 500; ++i) {
        CoreCallStatus s{0, {0, 0, nullptr}};
        quarnel_studio_ffi_fn_method_counter_add(quarnel_studio_ffi_fn_clone_counter(h, &s), 1, 0,
                                                 &s);
        quarnel_studio_ffi_fn_free_counter(quarnel_studio_ffi_fn_clone_counter(h, &s), &s);
      }
    });
  // All threads must be done before the count is read; every clone has been used up by then, which
  // leaves just h.
  for (auto& t : threads) t.join();
  EXPECT_EQ(count_of(h), 1);
  EXPECT_EQ(quarnel_studio_ffi_fn_method_counter_value(h, &st), 4000);
  EXPECT_EQ(Counter::live, 0);
}

TEST(FrameHandlesDeathTest, CloneOverflowStopsTheProcess) {
  // In this style the child process starts the test binary afresh instead of only forking, which
  // matters once a process has had several threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Runs only in the child process, so the Counter made here doesn't disturb live in the parent.
  // With the count set to the largest value, one more clone would wrap it round.
  const auto overflow = [] {
    CoreCallStatus s{0, {0, 0, nullptr}};
    const std::uint64_t h = quarnel_studio_ffi_fn_constructor_counter_new(0, &s);
    reinterpret_cast<frame::SharedHeader*>(h)->strong = INT64_MAX;
    quarnel_studio_ffi_fn_clone_counter(h, &s);
  };
  EXPECT_DEATH(overflow(), "reference count overflowed");
}

}  // namespace

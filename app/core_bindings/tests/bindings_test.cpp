// The generated bindings over scripted entries: every status code, malformed results,
// argument forms, buffer ownership, handles and the once-per-process interface check.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "fake_entries.hpp"

namespace b = quarnel::app::bindings;
using b::Bytes;
using b::InternalErrorKind;

namespace {

// Entries used across the tests; each records its arguments and answers from the state.
b::EntryTable& scripted() {
  // One table serves each test: it is built once, and its entries read the fake's state only when
  // called, so a test changes an answer by setting the state, not by swapping an entry. Operations
  // left out here stay null, which AnOperationWithoutAnEntryStops relies on.
  static b::EntryTable t = [] {
    b::EntryTable x = fake::table();
    // Each argument buffer is taken before the answer is made. A skipped take would leave its
    // buffer live and fail TearDown, and the order of the takes is the order tests see in `args`.
    x.func_render = [](CoreBuffer a, CoreBuffer d, CoreCallStatus* st) {
      fake::take(a);
      fake::take(d);
      return fake::answer_buffer(st);
    };
    x.func_read_document_text = [](CoreBuffer p, CoreCallStatus* st) {
      fake::take(p);
      return fake::answer_buffer(st);
    };
    x.func_describe_changes = [](CoreBuffer m, CoreBuffer c, CoreBuffer d, CoreCallStatus* st) {
      fake::take(m);
      fake::take(c);
      fake::take(d);
      return fake::answer_buffer(st);
    };
    x.func_link_preview_html = [](CoreBuffer m, CoreBuffer a, CoreBuffer d, CoreCallStatus* st) {
      fake::take(m);
      fake::take(a);
      fake::take(d);
      return fake::answer_buffer(st);
    };
    x.func_rank_headings = [](CoreBuffer t2, CoreBuffer q, CoreCallStatus* st) {
      fake::take(t2);
      fake::take(q);
      return fake::answer_buffer(st);
    };
    x.func_is_asciidoc = [](CoreBuffer p, CoreCallStatus* st) {
      fake::take(p);
      return fake::answer_value<std::int8_t>(st);
    };
    x.func_document_extensions = [](CoreCallStatus* st) { return fake::answer_buffer(st); };
    x.func_git_file_at = [](CoreBuffer p, CoreBuffer r, CoreCallStatus* st) {
      fake::take(p);
      fake::take(r);
      return fake::answer_buffer(st);
    };
    x.ctor_readinghistory_new = [](CoreBuffer d, CoreCallStatus* st) {
      fake::take(d);
      return fake::answer_value<std::uint64_t>(st);
    };
    x.method_readinghistory_size = [](std::uint64_t, CoreCallStatus* st) {
      ++fake::state().consumed;
      return fake::answer_value<std::uint64_t>(st);
    };
    return x;
  }();
  return t;
}

class Bindings : public ::testing::Test {
 protected:
  // The answers are reset, but the clone, free and consume counters are not; tests that check
  // those set them to zero themselves. The threadsafe style starts a new process for each death
  // test and runs the test body again up to it, so state set earlier in the body exists there too.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    b::install_entries(&scripted());
    auto& s = fake::state();
    s.code = 0;
    s.error.clear();
    s.result.clear();
    s.result_with_failure = false;
    s.value = 0;
    s.args.clear();
  }
  void TearDown() override {
    EXPECT_EQ(fake::live_buffers(), 0u) << "a buffer was not released";
    EXPECT_EQ(fake::state().foreign_frees, 0) << "a buffer was released twice";
  }
};

Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

b::QuarnelStudioError io(std::string m) { return {b::QuarnelStudioError::Case::Io, std::move(m)}; }

}  // namespace

TEST_F(Bindings, StatusCodesBecomeResultsDeclaredErrorsOrInternalErrors) {
  b::RenderResult good;
  good.html = "<p>x</p>";
  good.lang = "de";
  Bytes trailing = fake::encoded(good);
  trailing.push_back(0);
  Bytes bad_tag = fake::encoded(good);
  // Counted from the end, `lang` takes 2 bytes of text, 4 of length and 1 of tag, so its tag is at
  // size - 7. The sum holds only while `lang` is the last field and its text has two bytes.
  bad_tag[bad_tag.size() - 4 - 2 - 1] = 2;  // the tag of `lang`, before "de"
  Bytes case_12 = fake::encoded(io("m"));
  case_12[3] = 12;

  struct Row {
    const char* name;
    std::int8_t code;
    Bytes error;
    Bytes result;
    bool result_with_failure;
    std::optional<b::Failure<b::QuarnelStudioError>> failure;  // none: success
  };
  using F = b::Failure<b::QuarnelStudioError>;
  // A failure is a variant: index 0 holds an error raised by the bindings themselves, index 1 the
  // error the operation declares.
  auto internal = [](InternalErrorKind k, std::string d = {}) {
    return F{std::in_place_index<0>, b::BindingInternalError{k, d}};
  };
  // The truncated error has a full case number and then two of the four length bytes. In the short
  // result the length says 9 but one byte follows, and FF FF FF FF reads as -1; both end as
  // buffer_overflow. The panic with a stray result and the status 7 row also check that buffers
  // whose content goes unused are released.
  const Row rows[] = {
      {"ok", 0, {}, fake::encoded(good), false, std::nullopt},
      {"declared",
       1,
       fake::encoded(io("no such file")),
       {},
       false,
       F{std::in_place_index<1>, io("no such file")}},
      {"declared, unknown case",
       1,
       case_12,
       {},
       false,
       internal(InternalErrorKind::unexpected_enum_case)},
      {"declared, truncated",
       1,
       Bytes{0, 0, 0, 2, 0, 0},
       {},
       false,
       internal(InternalErrorKind::buffer_overflow)},
      {"panic with message",
       2,
       text_bytes("boom"),
       {},
       false,
       internal(InternalErrorKind::core_panic, "boom")},
      {"panic, invalid UTF-8",
       2,
       Bytes{'a', 0xFF, 'b'},
       {},
       false,
       internal(InternalErrorKind::core_panic,
                "a\xEF\xBF\xBD"
                "b")},
      {"panic without message",
       2,
       {},
       {},
       false,
       internal(InternalErrorKind::core_panic, std::string(b::generic_panic_text))},
      {"panic with a stray result", 2, text_bytes("x"), fake::encoded(good), true,
       internal(InternalErrorKind::core_panic, "x")},
      {"status 7",
       7,
       text_bytes("junk"),
       {},
       false,
       internal(InternalErrorKind::unexpected_call_status_code, "7")},
      {"trailing byte", 0, {}, trailing, false, internal(InternalErrorKind::incomplete_data)},
      {"optional tag 2",
       0,
       {},
       bad_tag,
       false,
       internal(InternalErrorKind::unexpected_optional_tag)},
      {"short result",
       0,
       {},
       Bytes{0, 0, 0, 9, 'x'},
       false,
       internal(InternalErrorKind::buffer_overflow)},
      {"negative length",
       0,
       {},
       Bytes{0xFF, 0xFF, 0xFF, 0xFF},
       false,
       internal(InternalErrorKind::buffer_overflow)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto& s = fake::state();
    s.code = row.code;
    s.error = row.error;
    s.result = row.result;
    s.result_with_failure = row.result_with_failure;
    const auto r = b::render("# x", std::nullopt);
    if (!row.failure) {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(*r, good);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), *row.failure);
    }
    EXPECT_EQ(fake::live_buffers(), 0u);
  }
}

TEST_F(Bindings, ResultsAreReadLeniently) {
  auto& s = fake::state();
  s.value = 2;
  EXPECT_TRUE(b::is_asciidoc("x.adoc"));  // any non-zero byte is true
  s.result = {'a', 0xFF, 'b'};
  EXPECT_EQ(*b::read_document_text("/d.md"),
            "a\xEF\xBF\xBD"
            "b");
  s.result = fake::encoded(std::vector<std::string>{"md", "adoc"});
  // Bytes 0 to 3 hold the count and 4 to 7 the first length, so index 8 is the 'm'. Only the
  // broken lead byte is replaced, since 'd' cannot continue the sequence and is kept.
  s.result[8] = 0xC3;  // "md" becomes a broken two-byte sequence and a "d"
  EXPECT_EQ(b::document_extensions(), (std::vector<std::string>{"\xEF\xBF\xBD"
                                                                "d",
                                                                "adoc"}));
}

TEST_F(Bindings, ArgumentsCrossInTheirWireForms) {
  auto& s = fake::state();
  s.result = fake::encoded(std::vector<b::ChangeDescription>{});
  (void)b::describe_changes("", {}, std::nullopt);
  // An empty top-level text has no bytes at all, an empty list is a four-byte count of 0, and an
  // absent optional is a single 0 tag.
  EXPECT_EQ(s.args, (std::vector<Bytes>{{}, {0, 0, 0, 0}, {0}}));

  s.args.clear();
  s.result = text_bytes("<p></p>");
  EXPECT_EQ(b::link_preview_html("m", std::nullopt, std::nullopt), "<p></p>");
  EXPECT_EQ(s.args, (std::vector<Bytes>{{'m'}, {0}, {0}}));

  // Text inside a compound value is repaired; a top-level String crosses as it is.
  s.args.clear();
  s.result = fake::encoded(std::vector<std::uint32_t>{0});
  EXPECT_EQ(b::rank_headings({"a\xFF"}, "q\xFF"), std::vector<std::uint32_t>{0});
  // The length in front is that of the repaired text: 'a' and FF are two bytes, but 'a' and the
  // three-byte replacement make 4.
  EXPECT_EQ(s.args,
            (std::vector<Bytes>{{0, 0, 0, 1, 0, 0, 0, 4, 'a', 0xEF, 0xBF, 0xBD}, {'q', 0xFF}}));
}

TEST_F(Bindings, VersionErrorsComeBackWithTheirCase) {
  auto& s = fake::state();
  s.code = 1;
  s.error = {0, 0, 0, 1};
  auto r = b::git_file_at("/r/a.md", "HEAD");
  ASSERT_FALSE(r);
  const auto& e = std::get<b::VersionError>(r.error());
  EXPECT_TRUE(std::holds_alternative<b::VersionError::NotInRepository>(e.value));
  EXPECT_EQ(b::debug_description(e), "QuarnelStudioCore.VersionError.NotInRepository");
  // This Panic is a case of the declared error and arrives with status 1, which is still set; a
  // core panic with status 2 would come back as an internal error instead.
  s.error = fake::encoded(b::VersionError{b::VersionError::Panic{"p"}});
  r = b::git_file_at("/r/a.md", "HEAD");
  EXPECT_EQ(b::failure_message(r.error()), "p");
}

TEST(BindingErrors, DescriptionsEqualityAndHashing) {
  const auto e = io("m \"q\"");
  EXPECT_EQ(b::debug_description(e),
            "QuarnelStudioCore.QuarnelStudioError.Io(message: \"m \\\"q\\\"\")");
  EXPECT_EQ(b::user_message(e), "m \"q\"");
  const b::QuarnelStudioError other{b::QuarnelStudioError::Case::NoAccess, "m \"q\""};
  EXPECT_NE(e, other);
  EXPECT_EQ(std::hash<b::QuarnelStudioError>{}(e),
            std::hash<b::QuarnelStudioError>{}(io("m \"q\"")));
  EXPECT_NE(std::hash<b::QuarnelStudioError>{}(e), std::hash<b::QuarnelStudioError>{}(other));

  // An absent optional differs from every present value, the empty text included.
  EXPECT_NE((b::LocalTarget{"a", std::nullopt}), (b::LocalTarget{"a", ""}));
  EXPECT_NE(std::hash<b::LocalTarget>{}({"a", std::nullopt}),
            std::hash<b::LocalTarget>{}({"a", ""}));
  EXPECT_NE((b::SpeechSegment{"p", "t", 0, 1, 2}), (b::SpeechSegment{"p", "t", 0, 1, 3}));
  b::TableOptions none, tint_false;
  tint_false.tint = false;
  EXPECT_NE(none, tint_false);
  EXPECT_EQ(fake::encoded(none), (Bytes{0, 0, 0, 0, 0}));

  EXPECT_EQ((b::BindingInternalError{InternalErrorKind::unexpected_call_error, {}}.description()),
            "CALL_ERROR but no errorClass specified");
  EXPECT_EQ((b::BindingInternalError{InternalErrorKind::core_panic, "boom"}.description()), "boom");
}

// --- process stops -------------------------------------------------------------------------

TEST_F(Bindings, FailuresOfNonThrowingBindingsStopTheProcess) {
  auto& s = fake::state();
  // describe_changes declares no error type, so even a well-formed declared error has nowhere to
  // go and ends the process.
  s.code = 1;
  s.error = fake::encoded(io("m"));
  EXPECT_DEATH((void)b::describe_changes("", {}, std::nullopt),
               "CALL_ERROR but no errorClass specified");
  s.code = 2;
  s.error = text_bytes("broken body");
  EXPECT_DEATH((void)b::document_extensions(), "Fatal error: broken body");
  s.code = 0;
  // The count promises 3 items and the buffer ends there, so reading the first one runs out of
  // bytes.
  s.result = {0, 0, 0, 3};
  EXPECT_DEATH((void)b::document_extensions(), "read past the end of the buffer");
}

TEST_F(Bindings, StatusThreeStopsEveryBinding) {
  fake::state().code = 3;
  EXPECT_DEATH((void)b::render("x", std::nullopt), "Cancellation not supported yet");
  EXPECT_DEATH((void)b::document_extensions(), "Cancellation not supported yet");
}

TEST_F(Bindings, AnOperationWithoutAnEntryStops) {
  EXPECT_DEATH((void)b::core_version(), "The core library does not offer core_version");
}

TEST(InterfaceCheck, ContractMismatchStopsBeforeAnyChecksum) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (std::uint32_t version : {29u, 31u}) {
    // The state is changed inside the statement, which runs in the child, so the parent keeps
    // contract 30 for later tests. The child is also a process where the once-only check has not
    // yet run. The start of the pattern allows no '#' before the message, so a single traced
    // checksum call would fail it.
    EXPECT_DEATH(
        {
          fake::state().contract = version;
          fake::state().trace_checksums = true;
          b::install_entries(&scripted());
          (void)b::document_extensions();
        },
        "^[^#]*Fatal error: The contract versions of Quarnel Studio's bindings and core library differ");
  }
}

TEST(InterfaceCheck, ChecksumMismatchStopsAfterTheEntriesUpToIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (std::size_t wrong : {std::size_t{0}, std::size_t{3}, b::checksum_count - 1}) {
    std::string calls = "^";
    // The pattern lists the calls up to and including the wrong one: for index 3 it starts with #0
    // #1 #2 #3, and no further '#' may come before the message. So the checksums must be checked
    // in index order and the first mismatch must end the check.
    for (std::size_t i = 0; i <= wrong; ++i) calls += "#" + std::to_string(i) + " ";
    EXPECT_DEATH(
        {
          fake::state().wrong_checksum = wrong;
          fake::state().trace_checksums = true;
          b::install_entries(&scripted());
          (void)b::document_extensions();
        },
        calls +
            "[^#]*Fatal error: An interface checksum of Quarnel Studio's bindings and core library differs");
  }
}

TEST(InterfaceCheck, EightFirstCallersRunItOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The counts are exact only in a new process, where no other test has run the check or called an
  // entry.
  EXPECT_EXIT(
      {
        b::install_entries(&scripted());
        fake::state().result = fake::encoded(std::vector<std::string>{"md"});
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) threads.emplace_back([] { (void)b::document_extensions(); });
        for (auto& t : threads) t.join();
        const bool once = fake::state().contract_calls == 1 &&
                          fake::state().checksum_calls == static_cast<int>(b::checksum_count) &&
                          fake::state().entry_calls == 8;
        _exit(once ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// --- handles -------------------------------------------------------------------------------

TEST_F(Bindings, HandlesOwnOneReferenceAndMovesDoNotDoubleFree) {
  auto& s = fake::state();
  s.clones = s.frees = s.consumed = 0;
  s.value = 42;
  {
    auto made = b::ReadingHistory::create("/h");
    ASSERT_TRUE(made);
    // `made` keeps an emptied object, whose destructor must not free 42 again.
    b::ReadingHistory history = std::move(*made);
    EXPECT_EQ(history.handle(), 42u);
    s.value = 7;
    EXPECT_EQ(*history.size(), 7u);  // the method is handed a reference of its own
    EXPECT_EQ(s.clones, 1);
    EXPECT_EQ(s.consumed, 1);
    b::ReadingHistory moved = std::move(history);
    EXPECT_EQ(history.handle(), 0u);
    EXPECT_EQ(history.clone_handle(), 0u);  // an emptied handle calls no entry
    EXPECT_EQ(s.clones, 1);
    history = std::move(moved);
    EXPECT_EQ(history.handle(), 42u);
  }
  // `made`, `history` and `moved` have all been destroyed, but only `history` still held 42. The
  // clone used by size was consumed by its entry, so it adds no free.
  EXPECT_EQ(s.frees, 1);
  {
    b::ReadingHistory none{b::NoHandle{}};
    EXPECT_EQ(none.handle(), 0u);
  }
  EXPECT_EQ(s.frees, 1);
  EXPECT_EQ(s.clones, 1);
}

TEST_F(Bindings, AMethodOnAnEmptyHandleStops) {
  b::ReadingHistory none{b::NoHandle{}};
  EXPECT_DEATH((void)none.size(),
               "ReadingHistory.size called on an object that holds no core object");
}

TEST_F(Bindings, ConcurrentClonesCallsAndFreesOfOneObject) {
  auto& s = fake::state();
  s.clones = s.frees = s.consumed = 0;
  s.value = 9;
  auto shared = std::make_shared<b::ReadingHistory>(b::ReadingHistory::from_handle(9));
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([shared] {
      for (int k = 0; k < 200; ++k) {
        // Two clones per pass: one made here for `own`, one inside size for the entry to consume.
        // `own` then frees its reference at the end of the pass.
        b::ReadingHistory own = b::ReadingHistory::from_handle(shared->clone_handle());
        (void)own.size();
      }
    });
  for (auto& t : threads) t.join();
  // With the threads joined, their copies of the pointer are gone and this drops the last one,
  // freeing the object's handle before the counts are read.
  shared.reset();
  // Each thread's copies were freed, each call consumed its own clone, then the last owner.
  EXPECT_EQ(s.clones, 8 * 200 * 2);
  // The references balance: 1 taken over plus 3200 clones equals 1600 consumed plus 1601 freed.
  EXPECT_EQ(s.consumed, 8 * 200);
  EXPECT_EQ(s.frees, 8 * 200 + 1);
}

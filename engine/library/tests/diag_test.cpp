/*
 * Checks how failures turn into diagnostics a user can read, from a plain string error up to an
 * internal exception. `at` gives a failure its span, `hint` extends it, and `trace` then adds call
 * points as the error travels outward, asking a `FakeWorld` for byte ranges to decide whether a
 * point is needed. The file and package errors are checked for their texts, their hashes and their
 * mapping from system error codes. Each test builds its own world and diagnostics, so none depends
 * on another having run.
 */
#include "morvane/library/diag.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fake_world.hpp"
#include "morvane/library/world.hpp"

namespace morvane::library {
namespace {

using testing::FakeWorld;
using testing::node;

// Drops the spans of the hints so that the texts can be compared as one list; spans are checked
// separately.
std::vector<std::string> hint_texts(const SourceDiagnostic& d) {
  std::vector<std::string> out;
  for (const auto& h : d.hints) out.emplace_back(h.text.view());
  return out;
}

TEST(Diag, AtTurnsEveryFailureShapeIntoOneErrorWithDetachedHints) {
  const Span span = node(1, 10);
  struct Case {
    std::expected<int, HintedString> input;
    std::vector<std::string> hints;
  };
  const Case cases[] = {
      {std::unexpected(HintedString("bad").with_hint("first").with_hint("second")),
       {"first", "second"}},
      {std::unexpected(HintedString("bad")), {}},
  };
  for (const auto& c : cases) {
    auto r = at(c.input, span);
    ASSERT_FALSE(r);
    ASSERT_EQ(r.error().size(), 1u);
    const auto& d = r.error()[0];
    EXPECT_EQ(d.severity, Severity::Error);
    EXPECT_EQ(d.span, DiagSpan::from(span));
    EXPECT_EQ(d.message.view(), "bad");
    EXPECT_EQ(hint_texts(d), c.hints);
    // Only the message gets the span passed to `at`; its hints stay detached.
    for (const auto& h : d.hints) EXPECT_EQ(h.span, DiagSpan());
  }
  // A plain shared-string failure and a plain text failure carry no hints.
  auto s = at(std::expected<int, SharedString>(std::unexpected(SharedString("plain"))), span);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error()[0].hints.empty());
  EXPECT_EQ(s.error()[0].message.view(), "plain");
  // A success passes through `at` with its value unchanged.
  EXPECT_EQ(*at(std::expected<int, SharedString>(7), span), 7);
}

TEST(Diag, HintIsDroppedOnSuccessAndAppendedOnFailure) {
  auto ok = hint(std::expected<int, SharedString>(3), "unused");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 3);
  auto failed = hint(
      std::expected<int, HintedString>(std::unexpected(HintedString("m").with_hint("old"))), "new");
  ASSERT_FALSE(failed);
  // The first part is the message and the rest are hints in the order they were added, so a new
  // hint goes after the old one.
  ASSERT_EQ(failed.error().parts().size(), 3u);
  EXPECT_EQ(failed.error().parts()[1].view(), "old");
  EXPECT_EQ(failed.error().parts()[2].view(), "new");
  // A plain string failure has no room for hints, so `hint` turns it into a `HintedString` first.
  auto plain = hint(std::expected<int, SharedString>(std::unexpected(SharedString("m"))), "h");
  EXPECT_EQ(plain.error().debug(), "HintedString([\"m\", \"h\"])");
}

TEST(Diag, TraceAddsAPointOnlyWhereTheErrorLiesOutsideTheTracedSpan) {
  FakeWorld world;
  const Span call = node(1, 100);  // bytes 10..50 of file 1
  world.put(call, 10, 50);
  const Span inside = node(1, 101);
  world.put(inside, 20, 30);
  // Starts inside the call's range but ends at 60, past its end at 50, so it does not count as
  // inside.
  const Span overlapping = node(1, 102);
  world.put(overlapping, 40, 60);
  const Span elsewhere = node(2, 103);  // another file, same numbers
  world.put(elsewhere, 20, 30);
  // Never put into the world, so looking up its range finds nothing.
  const Span unknown = node(1, 104);  // no range
  struct Case {
    const char* name;
    DiagSpan at;
    std::size_t points;
  };
  // No point is added when the error lies wholly within bytes 10..50 of file 1, since the error
  // already shows the place. Anything that reaches outside, is in another file or can't be located
  // gets one.
  const Case cases[] = {
      {"inside, same file", DiagSpan::from(inside), 0},
      {"direct range inside", DiagSpan::from_range(syntax::FileId::from_raw(1), 12, 14), 0},
      {"sub-range inside", DiagSpan::with_sub_range(inside, syntax::SubRange{1, 3}), 0},
      {"reaching past the end", DiagSpan::from(overlapping), 1},
      {"another file", DiagSpan::from(elsewhere), 1},
      {"no range", DiagSpan::from(unknown), 1},
      {"detached", DiagSpan(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts the calls of the point maker, which must run only when a point is really added.
    int made = 0;
    SourceResult<int> r = std::unexpected(Diagnostics({SourceDiagnostic::error(c.at, "e")}));
    memo::Tracked<World> tracked(world);
    r = trace(
        std::move(r), tracked,
        [&] {
          ++made;
          return Tracepoint::call(SharedString("f"));
        },
        call);
    EXPECT_EQ(r.error()[0].trace.size(), c.points);
    EXPECT_EQ(made, static_cast<int>(c.points));
    // A second traced level adds one more point to what got one.
    r = trace(
        std::move(r), tracked, [&] { return Tracepoint::show(SharedString("heading")); }, call);
    // The second call makes the same decision again, because it looks at the error's own span and
    // not at the points already there: the total is either 0 or 2.
    EXPECT_EQ(r.error()[0].trace.size(), 2 * c.points);
    if (c.points > 0) {
      // Points are appended, so the outer level comes after the inner one.
      EXPECT_EQ(r.error()[0].trace[1].point.kind, Tracepoint::Kind::Show);
    }
  }
}

TEST(Diag, TraceWithoutARangeForTheTracedSpanChangesNothing) {
  FakeWorld world;
  // Kept outside the loop so that the result can be compared with it: `r` starts as a copy that
  // shares this buffer.
  const auto diags = Diagnostics({SourceDiagnostic::error(node(2, 5), "e")});
  // Neither span has a range in this empty world. Without one there is nothing to compare the
  // error with, so no point is added even though the error is in another file.
  for (const Span traced : {Span::detached(), node(1, 99)}) {
    int made = 0;
    auto r = trace(
        SourceResult<int>(std::unexpected(diags)), memo::Tracked<World>(world),
        [&] {
          ++made;
          return Tracepoint::call(std::nullopt);
        },
        traced);
    EXPECT_TRUE(r.error()[0].trace.empty());
    // Asking for write access to the list would already have copied it, so shared storage shows
    // that `trace` left it alone.
    EXPECT_TRUE(r.error().shares_buffer_with(diags)) << "unchanged diagnostics are not copied";
    EXPECT_EQ(made, 0);
  }
  // Success never calls the point maker.
  int made = 0;
  auto ok = trace(
      SourceResult<int>(1), memo::Tracked<World>(world),
      [&] {
        ++made;
        return Tracepoint::call(std::nullopt);
      },
      node(1, 99));
  EXPECT_TRUE(ok);
  EXPECT_EQ(made, 0);
}

TEST(Diag, DeprecationNamesTheRemovalVersionOnlyWhenItHasOne) {
  // The conversion puts the message first and adds a hint only if a removal version is set, which
  // gives one part here and two below.
  const HintedString without = Deprecation{"`x` is deprecated", std::nullopt};
  EXPECT_EQ(without.parts().size(), 1u);
  const HintedString with = Deprecation{"`x` is deprecated", SharedString("0.16.0")};
  ASSERT_EQ(with.parts().size(), 2u);
  EXPECT_EQ(with.parts()[1].view(), "it will be removed in Morvane 0.16.0");
}

TEST(Diag, FileAndPackageErrorTexts) {
  const auto ref = *syntax::PackageRef::from_str("@preview/pkg:1.2.3");
  struct Case {
    std::string text;
    const char* expected;
  };
  // Where a variant takes an optional detail, the detail goes in parentheses. Without it, `Other`
  // and `NetworkFailed` drop the parentheses, while `MalformedArchive` falls back to `archive
  // malformed`. `VersionNotFound` takes the wanted version from the reference and the latest one
  // from its second field.
  const Case cases[] = {
      {FileError{FileError::NotFound{"/tmp/a b.mrv"}}.message(),
       "file not found (searched at /tmp/a b.mrv)"},
      {FileError{FileError::AccessDenied{}}.message(), "failed to load file (access denied)"},
      {FileError{FileError::IsDirectory{}}.message(), "failed to load file (is a directory)"},
      {FileError{FileError::NotSource{}}.message(), "not a Morvane source file"},
      {FileError{FileError::InvalidUtf8{}}.message(), "file is not valid UTF-8"},
      {FileError{FileError::InvalidPath{syntax::RealizeError{"x"}}}.message(),
       "failed to load file (path contains invalid component `\"x\"`)"},
      {FileError{FileError::Package{PackageError{PackageError::Other{}}}}.message(),
       "failed to load package"},
      {FileError{FileError::Other{}}.message(), "failed to load file"},
      {FileError{FileError::Other{SharedString("disk on fire")}}.message(),
       "failed to load file (disk on fire)"},
      {PackageError{PackageError::NotFound{ref}}.message(),
       "package not found (searched for @preview/pkg:1.2.3)"},
      {PackageError{PackageError::VersionNotFound{ref, {2, 0, 1}}}.message(),
       "package found, but version 1.2.3 does not exist (latest is 2.0.1)"},
      {PackageError{PackageError::NetworkFailed{}}.message(), "failed to download package"},
      {PackageError{PackageError::NetworkFailed{SharedString("timeout")}}.message(),
       "failed to download package (timeout)"},
      {PackageError{PackageError::MalformedArchive{}}.message(),
       "failed to decompress package (archive malformed)"},
      {PackageError{PackageError::MalformedArchive{SharedString("bad gzip")}}.message(),
       "failed to decompress package (bad gzip)"},
      {PackageError{PackageError::Other{}}.message(), "failed to load package"},
      {PackageError{PackageError::Other{SharedString("x")}}.message(),
       "failed to load package (x)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
  // The conversion to a shared string must give the same text as `message()`.
  EXPECT_EQ(SharedString(FileError{FileError::AccessDenied{}}).view(),
            "failed to load file (access denied)");
}

TEST(Diag, FromIoMapsWhatTheSystemReports) {
  // The process id keeps test processes that run at the same time out of each other's directory.
  const auto dir =
      std::filesystem::temp_directory_path() / ("morvane-diag-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // A missing file, as opening it reports.
  const auto missing = dir / "missing.mrv";
  ASSERT_EQ(::open(missing.c_str(), O_RDONLY), -1);
  // `errno` is read straight after the failed call, before another system call can overwrite it.
  const std::error_code not_found(errno, std::generic_category());
  const FileError nf = FileError::from_io(not_found, missing);
  ASSERT_TRUE(std::holds_alternative<FileError::NotFound>(nf.v));
  EXPECT_EQ(std::get<FileError::NotFound>(nf.v).path, missing);
  // Reading a directory: not one of the three kinds, so the system's own text.
  const int fd = ::open(dir.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char buf[4];
  ASSERT_EQ(::read(fd, buf, sizeof buf), -1);
  // Saved before `close`, which may change `errno`.
  const std::error_code is_dir(errno, std::generic_category());
  ::close(fd);
  const FileError d = FileError::from_io(is_dir, dir);
  // The `IsDirectory` variant exists, but `from_io` does not choose it for this code: the error
  // ends up in `Other` with the system's wording.
  ASSERT_TRUE(std::holds_alternative<FileError::Other>(d.v));
  EXPECT_EQ(d.message(), "failed to load file (" + is_dir.message() + ")");
  std::filesystem::remove_all(dir);
  // Tests run as root, where nothing is refused: the refusal is injected.
  EXPECT_TRUE(std::holds_alternative<FileError::AccessDenied>(
      FileError::from_io(std::make_error_code(std::errc::permission_denied), "/x").v));
  // The code alone does not decide the variant. With the text about invalid UTF-8 it becomes
  // `InvalidUtf8`; with any other text, as in the next case, it becomes `Other` and keeps that
  // text.
  const auto bad_data = std::make_error_code(std::errc::illegal_byte_sequence);
  EXPECT_TRUE(std::holds_alternative<FileError::InvalidUtf8>(
      FileError::from_io(bad_data, "/x", "stream did not contain valid UTF-8").v));
  const FileError other = FileError::from_io(bad_data, "/x", "truncated header");
  EXPECT_EQ(other.message(), "failed to load file (truncated header)");
}

TEST(Diag, ErrorsHashByVariantAndPayload) {
  const auto h = [](const FileError& e) { return utils::hash128(e); };
  EXPECT_EQ(h(FileError{FileError::NotFound{"/a/b"}}), h(FileError{FileError::NotFound{"/a/b"}}));
  EXPECT_NE(h(FileError{FileError::NotFound{"/a/b"}}), h(FileError{FileError::NotFound{"/a/c"}}));
  // Neither of these has a payload, so only the variant itself can make the hashes differ.
  EXPECT_NE(h(FileError{FileError::AccessDenied{}}), h(FileError{FileError::IsDirectory{}}));
  EXPECT_NE(h(FileError{FileError::Other{}}), h(FileError{FileError::Other{SharedString("")}}));
}

TEST(Diag, InternalErrorsNameTheirPlaceAndAskForAReport) {
  // The call to `internal_error` must stay on the line directly below: its location is compared
  // with this number, so even a comment between the two would break the test.
  const auto line = __LINE__ + 1;
  const HintedString e = internal_error("lost the plot");
  const std::string m(e.message().view());
  // `rfind` with position 0 can match only at the start, so this tests for a prefix. The rest of
  // the message holds a file path that depends on the build.
  EXPECT_EQ(m.rfind("internal error: lost the plot (occurred at ", 0), 0u) << m;
  EXPECT_NE(m.find("diag_test.cpp:" + std::to_string(line) + ":"), std::string::npos) << m;
  ASSERT_EQ(e.parts().size(), 2u);
  EXPECT_EQ(e.parts()[1].view(), "please report this as a bug");
  EXPECT_TRUE(assert_internal(true, "never shown"));
  EXPECT_FALSE(assert_internal(false, "shown"));
  try {
    throw_internal("reference count overflow!");
    // Reached only if `throw_internal` returns.
    FAIL();
  } catch (const InternalError& err) {
    EXPECT_NE(err.error.message().view().find("reference count overflow!"), std::string::npos);
  }
}

TEST(Diag, AnInternalErrorBecomesOneErrorDiagnostic) {
  // The lambda needs its return type written out, as its body has no return statement to deduce it
  // from.
  const auto r = catch_internal([]() -> SourceResult<int> { throw_internal("bad state"); });
  ASSERT_FALSE(r);
  ASSERT_EQ(r.error().size(), 1u);
  EXPECT_EQ(r.error()[0].severity, Severity::Error);
  EXPECT_EQ(r.error()[0].message.view().rfind("internal error: bad state (occurred at ", 0), 0u);
  ASSERT_EQ(r.error()[0].hints.size(), 1u);
  EXPECT_EQ(r.error()[0].hints[0].text.view(), "please report this as a bug");
  // Without an exception, the function's own result comes back as it is.
  EXPECT_EQ(*catch_internal([]() -> SourceResult<int> { return 4; }), 4);
}

TEST(Diag, DiagnosticsShareOnCopyAndHashTheirParts) {
  SourceDiagnostic a =
      SourceDiagnostic::warning(node(1, 5), "long enough to live on the heap").with_hint("h");
  const SourceDiagnostic b = a;
  // Copying a diagnostic copies handles only: the hints and the message text stay shared until one
  // side changes.
  EXPECT_TRUE(a.hints.shares_buffer_with(b.hints));
  EXPECT_TRUE(a.message.shares_buffer_with(b.message));
  EXPECT_EQ(utils::hash128(a), utils::hash128(b));
  a.hint("another");
  // Adding a hint to `a` gave it a list of its own, so the copy still has just the first hint.
  EXPECT_EQ(b.hints.size(), 1u);
  EXPECT_NE(utils::hash128(a), utils::hash128(b));
  SourceDiagnostic c = b;
  // Changes nothing but the severity, so the hash must take it in along with the texts.
  c.severity = Severity::Error;
  EXPECT_NE(utils::hash128(c), utils::hash128(b));
  // The numeric values are fixed here, so reordering the enumerators fails this test.
  EXPECT_EQ(static_cast<int>(Severity::Error), 0);
  EXPECT_EQ(static_cast<int>(Severity::Warning), 1);
}

}  // namespace
}  // namespace morvane::library

// Remote links, deep links, sent copies, received zips and the workspace end to end
// through the bindings, on temporary folders; malformed arguments go through the raw
// entries, as only a broken caller could send them.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core_bindings.hpp"
#include "quarnel/app/real_core.hpp"
#include "quarnel/ffi/frame.hpp"
#include "quarnel/testing/scratch.hpp"

namespace b = quarnel::app::bindings;
namespace fs = std::filesystem;

namespace {

// Paths are relative to the folder and include subfolders as entries of their own, such as "out"
// next to "out/ok.md". Sorting is needed because directory iteration has no defined order, and the
// tests compare whole lists.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    out.push_back(fs::relative(e.path(), dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

// Writes an archive with libzip, odd names and links included.
class ZipWriter {
 public:
  explicit ZipWriter(const fs::path& path) {
    int err = 0;
    za_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(za_, nullptr) << err;
  }
  // A writer that was never closed throws its changes away instead of writing them. After close()
  // the pointer is null and nothing is left to do.
  ~ZipWriter() {
    if (za_) zip_discard(za_);
  }
  zip_uint64_t file(const std::string& name, std::string content,
                    zip_int32_t method = ZIP_CM_STORE) {
    // libzip does not copy the data here: the final 0 leaves ownership with the caller, and the
    // bytes are read only in zip_close. The content therefore has to live in the writer until
    // then. A deque keeps existing elements in place as it grows; a vector could move short
    // strings and leave libzip with dangling pointers.
    const std::string& kept = contents_.emplace_back(std::move(content));
    zip_source_t* src = zip_source_buffer(za_, kept.data(), kept.size(), 0);
    const zip_int64_t index = zip_file_add(za_, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0) << name << ": " << zip_strerror(za_);
    // zip_file_add takes over the source only when it succeeds, so after a failure it must be
    // freed here. The failed expectation is already recorded, and the returned 0 is just a filler.
    if (index < 0) {
      zip_source_free(src);
      return 0;
    }
    zip_set_file_compression(za_, static_cast<zip_uint64_t>(index), method, 9);
    return static_cast<zip_uint64_t>(index);
  }
  void symlink(const std::string& name, const std::string& target) {
    // A symbolic link in a zip is an ordinary entry whose content is the target path. What makes
    // it a link is the Unix mode, stored in the upper 16 bits of the external attributes: 0120000
    // for the link type plus 0777 for the permissions.
    zip_file_set_external_attributes(za_, file(name, target), 0, ZIP_OPSYS_UNIX, 0120777u << 16);
  }
  void close() {
    // The archive is written to disk here, so this must run before anything opens the file.
    // Clearing the pointer afterwards keeps the destructor from discarding a handle that is
    // already gone.
    EXPECT_EQ(zip_close(za_), 0) << zip_strerror(za_);
    za_ = nullptr;
  }

 private:
  zip_t* za_ = nullptr;
  std::deque<std::string> contents_;
};

// Sends the bytes exactly as given, without a codec, which is how the tests build arguments that
// the typed wrappers would not produce.
CoreBuffer raw(const std::vector<std::uint8_t>& bytes) {
  return b::make_buffer(b::entries().frame, bytes.data(), bytes.size());
}

// The handle is the address of the shared header, so the strong count can be read straight from
// memory. This is valid only while at least one reference keeps the object alive.
std::int64_t references(std::uint64_t handle) {
  return reinterpret_cast<const quarnel::ffi::frame::SharedHeader*>(handle)->strong.load();
}

}  // namespace

// --- remote and deep links -------------------------------------------------------------------

TEST(RemoteFamily, DeepLinksRoundTripAndAnUnknownCaseNamesTheArgument) {
  if (!b::family_remote) GTEST_SKIP() << "the remote family is off";
  // One link for each form, with a space, a non-ASCII letter, a missing anchor and characters that
  // have a meaning of their own in URLs, so the escaping has to be undone exactly.
  const std::vector<b::ParsedDeepLink> links = {
      {b::ParsedDeepLink::Show{"/a b/c\xC3\xA9.md", "intro", true}},
      {b::ParsedDeepLink::Open{"/docs", std::nullopt, false}},
      {b::ParsedDeepLink::OpenUrl{"https://example.org/x?y=1&z=%20"}},
  };
  for (const auto& link : links) {
    const std::string written = b::format_deep_link(link);
    SCOPED_TRACE(written);
    EXPECT_EQ(b::parse_deep_link(written), link);
  }
  EXPECT_EQ(b::parse_deep_link("https://example.org/"), std::nullopt);

  CoreCallStatus st{0, {0, 0, nullptr}};
  // The four bytes are a case number of 4, high byte first, which is past the three forms of a
  // link. The call still returns a buffer when it fails, and that is released before the status is
  // examined.
  const CoreBuffer out = b::entries().func_format_deep_link(raw({0, 0, 0, 4}), &st);
  b::release(b::entries().frame, out);
  ASSERT_EQ(st.code, 2);
  EXPECT_EQ(b::lift_text(b::entries().frame, st.errorBuf),
            "Failed to convert arg 'link':\nInvalid ParsedDeepLink enum value: 4");
}

TEST(RemoteFamily, RefCandidatesSplitTheSegmentsEveryWay) {
  if (!b::family_remote) GTEST_SKIP() << "the remote family is off";
  // The longest candidate comes first: all three segments as the ref with an empty path, then one
  // segment fewer each time, down to a single one. Three segments give three candidates, and the
  // order is part of the comparison.
  const std::vector<b::RefCandidate> want = {{"a/b/c", ""}, {"a/b", "c"}, {"a", "b/c"}};
  EXPECT_EQ(b::remote_ref_candidates({"a", "b", "c"}), want);
  // Upper case and the default HTTPS port both vanish, so different spellings of a host compare
  // equal. A port that is not a number makes the whole host invalid.
  EXPECT_EQ(b::normalize_host("GitHub.com:443"), "github.com");
  EXPECT_EQ(b::normalize_host("host:x1"), std::nullopt);
}

// The files sidebar asks through the app's core which paths of a request a copy lists.
TEST(RemoteFamily, ACopyListsDocumentsByTheFolderScansRules) {
  if (!b::family_remote) GTEST_SKIP() << "the remote family is off";
  quarnel::app::core_bindings::RealCore core;
  struct Case {
    std::vector<std::string> relative;
    bool listed;
  };
  // The accepted cases show that letter case in the extension does not matter. The refused ones
  // each break one rule: not a document, a review file, a name starting with a dot, nine folders
  // above the file, and no path at all.
  const Case cases[] = {
      {{"docs", "guide.md"}, true},
      {{"README.ADOC"}, true},
      {{"docs", "logo.png"}, false},
      {{"guide.review.md"}, false},
      {{".hidden.md"}, false},
      {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "deep.md"}, false},
      {{}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(core.mirror_is_listed_document(c.relative), c.listed)
        << (c.relative.empty() ? "(none)" : c.relative.back());
}

// What a copy downloads, keeps as configuration and follows to an inherited configuration.
TEST(RemoteFamily, ACopyWantsFilesByTheSameRules) {
  if (!b::family_remote) GTEST_SKIP() << "the remote family is off";
  quarnel::app::core_bindings::RealCore core;
  EXPECT_TRUE(core.mirror_wants_file({"docs", "guide.md"}, false));
  // The same path with the flag set is accepted on the next line, so the answer for an image
  // depends on the flag alone.
  EXPECT_FALSE(core.mirror_wants_file({"docs", "logo.png"}, false));
  EXPECT_TRUE(core.mirror_wants_file({"docs", "logo.png"}, true));
  EXPECT_TRUE(core.mirror_is_config("mkdocs.yml"));
  EXPECT_FALSE(core.mirror_is_config("notes.md"));
  // The target is resolved against the folder of the configuration: from site/, "../base.yml" is
  // base.yml at the root. From the root the same text would climb out of the copy and gives
  // nothing, as does a configuration without an INHERIT line.
  EXPECT_EQ(core.mirror_inherit_target("site/mkdocs.yml", "INHERIT: ../base.yml\n"), "base.yml");
  EXPECT_EQ(core.mirror_inherit_target("mkdocs.yml", "INHERIT: ../base.yml\n"), std::nullopt);
  EXPECT_EQ(core.mirror_inherit_target("mkdocs.yml", "site_name: x\n"), std::nullopt);
  EXPECT_EQ(core.mirror_review_sidecar("docs/guide.md"), "docs/guide.review.md");
  EXPECT_EQ(core.mirror_review_sidecar("docs/logo.png"), std::nullopt);
}

// The information panel of a document in a local copy reads the copy's branch, and no
// project file above the copy's tree.
TEST(RemoteFamily, ADocumentInACopyHasTheCopysFacts) {
  quarnel::testing::Scratch dir;
  // A decoy: this VERSION file lies above the copy's tree, and a search that kept walking up from
  // the document would find it and report 9.9.
  dir.write("VERSION", "9.9\n");
  dir.write("Remote/0123456789abcdef/qnstudio-remote.json",
            R"({"version": 1, "host": "git.example.org", "project": "g/p", "ref": "release",
                "commit": "0123456789abcdef0123456789abcdef01234567"})");
  const auto doc = dir.write("Remote/0123456789abcdef/tree/a.md", "# A\n");
  quarnel::app::core_bindings::RealCore core;
  const auto status = core.document_status(doc.string(), "# A\n");
  // This test has no family flag to ask, so a missing result is what makes it skip.
  if (!status) GTEST_SKIP() << "the status family is off";
  EXPECT_EQ(status->branch, "release");
  EXPECT_NE(status->project_version, "9.9");
}

// --- received zips ---------------------------------------------------------------------------

TEST(RemoteFamily, ANonZipIsRefusedAndTheDestinationItMadeGoes) {
  if (!b::family_remote) GTEST_SKIP() << "the remote family is off";
  quarnel::testing::Scratch dir;
  const auto not_zip = dir.write("x.zip", "plain text, not an archive\n");
  const auto r = b::unpack_zip(not_zip.string(), (dir / "out").string());
  ASSERT_FALSE(r);
  const auto& error = std::get<b::QuarnelStudioError>(r.error());
  EXPECT_EQ(error.kind, b::QuarnelStudioError::Case::Refused);
  EXPECT_EQ(error.message, "This file isn't a zip archive.");
  // The archive itself is left alone, while the "out" folder that the call was asked to fill must
  // not remain, not even empty.
  EXPECT_EQ(listing(dir.root()), (std::vector<std::string>{"x.zip"}));
}

TEST(RemoteFamily, UnsafeEntriesAreSkippedAndNothingLandsOutside) {
  if (!b::family_remote) GTEST_SKIP() << "the remote family is off";
  quarnel::testing::Scratch dir;
  const fs::path zip = dir / "in.zip";
  {
    // Each bad entry tries another way out: a leading "..", an absolute path, a ".." hidden behind
    // a folder and a symbolic link. From "out", "docs/../../up.md" goes into docs, back, and then
    // one level above the destination.
    ZipWriter z(zip);
    z.file("../escape.md", "bad");
    z.file("/abs.md", "bad");
    z.file("docs/../../up.md", "bad");
    z.symlink("link.md", "/etc/passwd");
    z.file("docs/ok.md", "# Ok\n");
    z.close();
  }
  const auto r = b::unpack_zip(zip.string(), (dir / "out").string());
  ASSERT_TRUE(r) << b::failure_message(r.error());
  EXPECT_EQ(r->files, 1u);
  // Skipped names are reported as written in the archive and in its order, and they do not fail
  // the call.
  EXPECT_EQ(r->skipped,
            (std::vector<std::string>{"../escape.md", "/abs.md", "docs/../../up.md", "link.md"}));
  // The listing starts at the scratch root and not at "out", so that a file escaping by one level
  // would appear. The accepted docs/ok.md lands directly in "out", without its docs folder.
  EXPECT_EQ(listing(dir.root()), (std::vector<std::string>{"in.zip", "out", "out/ok.md"}));
  // An absolute path would land outside the scratch folder, where the listing cannot see it, so it
  // needs a separate check.
  EXPECT_FALSE(fs::exists(fs::path("/abs.md")));
}

TEST(RemoteFamily, AZipBombIsRefusedWithNothingLeftBehind) {
  if (!b::family_remote) GTEST_SKIP() << "the remote family is off";
  quarnel::testing::Scratch dir;
  const fs::path zip = dir / "in.zip";
  {
    // Ten MiB of zeros deflate to a few KiB, far past a hundred bytes per byte.
    ZipWriter z(zip);
    // A harmless entry goes first, so the final listing also shows that nothing from before the
    // refusal is kept.
    z.file("a.md", "fine");
    z.file("bomb.md", std::string(10 << 20, '\0'), ZIP_CM_DEFLATE);
    z.close();
  }
  const auto r = b::unpack_zip(zip.string(), (dir / "out").string());
  ASSERT_FALSE(r);
  const auto& error = std::get<b::QuarnelStudioError>(r.error());
  EXPECT_EQ(error.kind, b::QuarnelStudioError::Case::Refused);
  // Ten MiB and two files are well below both limits named in the message: the compression ratio
  // is refused with the same text.
  EXPECT_EQ(error.message, "This zip is too large to open (more than 500 MB or 2,000 files).");
  EXPECT_EQ(listing(dir.root()), (std::vector<std::string>{"in.zip"}));
}

// --- sent copies ------------------------------------------------------------------------------

TEST(RemoteFamily, SentCopiesAreListedAndTheirBookmarkChanges) {
  if (!b::family_remote) GTEST_SKIP() << "the remote family is off";
  quarnel::testing::Scratch dir;
  const auto source = dir.write("src/a.md", "# A\n");
  const auto place = dir.dir("devices");
  const auto sent = b::send_to_devices(source.string(), place.string(), "bookmark-1");
  ASSERT_TRUE(sent) << b::failure_message(sent.error());
  EXPECT_EQ(sent->originPath, source.string());
  EXPECT_EQ(sent->originBookmark, "bookmark-1");
  EXPECT_FALSE(sent->folder);
  const auto copies = b::sent_copies(place.string());
  // Stops the test here on a wrong count, as the next line indexes the first element.
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].path, sent->path);
  // The source has not changed since it was sent, so no copy counts as outdated.
  EXPECT_EQ(b::sent_copies_needing_update(place.string()), 0u);
  ASSERT_TRUE(b::update_sent_bookmark(sent->path, "bookmark-2"));
  // The list is read again from the folder, which shows that the new bookmark was stored and not
  // just accepted.
  EXPECT_EQ(b::sent_copies(place.string()).at(0).originBookmark, "bookmark-2");
  EXPECT_TRUE(b::sent_copies((dir / "nowhere").string()).empty());
}

// --- the workspace ----------------------------------------------------------------------------

TEST(WorkspaceFamily, AMalformedArgumentNamesItselfAndGivesTheReferenceBack) {
  if (!b::family_workspace) GTEST_SKIP() << "the workspace family is off";
  quarnel::testing::Scratch dir;
  dir.write("f/a.md", "# A\n");
  auto made = b::Workspace::create((dir / "f").string());
  ASSERT_TRUE(made) << b::failure_message(made.error());
  const b::Workspace ws = std::move(*made);
  // Moving the workspace out of the result must not add a reference. The later checks depend on
  // this starting count of 1.
  ASSERT_EQ(references(ws.handle()), 1);

  const b::EntryTable& t = b::entries();
  CoreCallStatus st{0, {0, 0, nullptr}};
  const CoreBuffer out =
      t.method_workspace_search(ws.clone_handle(), b::lower_text(t.frame, "a"), 0, 2, 0, &st);
  b::release(t.frame, out);
  ASSERT_EQ(st.code, 2);
  EXPECT_EQ(b::lift_text(t.frame, st.errorBuf),
            "Failed to convert arg 'whole_word':\nunexpected byte for Boolean");
  EXPECT_EQ(references(ws.handle()), 1);

  // The status still holds the previous failure, so it is cleared before being used for another
  // call.
  st = {0, {0, 0, nullptr}};
  // The list announces one string, but only one byte follows where its four-byte length should be,
  // hence "1 < 4" in the message.
  const CoreBuffer tree = t.method_workspace_update(ws.clone_handle(), raw({0, 0, 0, 1, 0}), &st);
  b::release(t.frame, tree);
  ASSERT_EQ(st.code, 2);
  EXPECT_EQ(b::lift_text(t.frame, st.errorBuf),
            "Failed to convert arg 'paths':\nnot enough bytes remaining in buffer (1 < 4)");
  EXPECT_EQ(references(ws.handle()), 1);
  // After two failed calls the workspace still answers, with its single document in place.
  EXPECT_EQ(ws.tree().items.size(), 1u);
}

TEST(WorkspaceFamily, ANewestDocumentDatedBefore1970ShowsZero) {
  if (!b::family_workspace) GTEST_SKIP() << "the workspace family is off";
  quarnel::testing::Scratch dir;
  const auto old = dir.write("f/old.md", "# Old\n");
  // The two entries are the access and the modification time. 365 days of 86400 seconds before the
  // epoch is -31536000, the first day of 1969.
  const struct timespec times[2] = {{-86400 * 365, 0}, {-86400 * 365, 0}};
  if (::utimensat(AT_FDCWD, old.c_str(), times, 0) != 0)
    GTEST_SKIP() << "no dates before 1970 here";
  struct stat st {};
  ASSERT_EQ(::stat(old.c_str(), &st), 0);
  // A file system may accept the call and still store another date, so the time is read back.
  // Without a negative value the test would prove nothing.
  if (st.st_mtim.tv_sec >= 0) GTEST_SKIP() << "the file system keeps no dates before 1970";
  const auto newest = b::newest_documents({(dir / "f").string()}, 10);
  ASSERT_EQ(newest.size(), 1u);
  EXPECT_EQ(newest[0].path, old.string());
  // The document stays in the list, and only its date is raised to zero.
  EXPECT_EQ(newest[0].modified, 0.0);
}

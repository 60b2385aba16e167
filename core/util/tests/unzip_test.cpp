/*
 * Checks what unpacking a zip leaves on disk, which entries are skipped and reported, and which
 * faults refuse the whole archive. A typical test fills an archive through ZipBuilder, closes it,
 * sometimes patches its raw bytes, then calls unpack() and compares the result with the folder
 * tree. close() has to come before unpack(), since libzip writes the file only then. An existing
 * destination is refused, so a test that unpacks again removes "out" after a success. The last
 * tests call the folder and entry document helpers directly, without an archive.
 */
#include "quarnel/util/unzip.hpp"

#include <deque>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <zip.h>

#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace unzip = quarnel::util::unzip;
using quarnel::testing::read_file;
using quarnel::testing::TempDir;
using quarnel::testing::tree;
using quarnel::testing::write_file;
using quarnel::util::failure::Failure;
using Kind = unzip::UnzipError::Kind;
using Names = std::vector<std::string>;

// Builds test archives with libzip's writer, odd entries included.
class ZipBuilder {
 public:
  // ZIP_TRUNCATE drops whatever archive is already at the path, so a test can build a second one
  // there.
  explicit ZipBuilder(const fs::path& path) {
    int err = 0;
    za_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(za_, nullptr) << err;
  }
  ~ZipBuilder() {
    // The handle is still live only when close() was not called, as when a test is skipped midway;
    // the pending archive is then dropped unwritten.
    if (za_) zip_discard(za_);
  }

  zip_int64_t file(const std::string& name, std::string content,
                   zip_int32_t method = ZIP_CM_STORE) {
    // libzip does not copy the buffer, because the last argument of zip_source_buffer is 0, and
    // reads it only in zip_close. The bytes have to stay at the same address until then.
    const std::string& kept = contents_.emplace_back(std::move(content));
    zip_source_t* src = zip_source_buffer(za_, kept.data(), kept.size(), 0);
    const zip_int64_t index = zip_file_add(za_, name.c_str(), src, ZIP_FL_ENC_GUESS);
    EXPECT_GE(index, 0) << name << ": " << zip_strerror(za_);
    if (index < 0) {
      // zip_file_add takes over the source only when it succeeds; after a failure it still belongs
      // to the caller.
      zip_source_free(src);
      return index;
    }
    zip_set_file_compression(za_, static_cast<zip_uint64_t>(index), method, 9);
    return index;
  }
  void dir(const std::string& name) {
    EXPECT_GE(zip_dir_add(za_, name.c_str(), ZIP_FL_ENC_UTF_8), 0) << name;
  }
  void symlink(const std::string& name, const std::string& target) {
    const auto index = static_cast<zip_uint64_t>(file(name, target));
    // A zip holds a link as an ordinary entry whose data is the target. What makes it a link is
    // the Unix mode in the upper 16 bits of the external attributes: 0120000 is the link type,
    // 0777 the permissions.
    zip_file_set_external_attributes(za_, index, 0, ZIP_OPSYS_UNIX, 0120777u << 16);
  }
  void encrypted(const std::string& name, std::string content) {
    const auto index = static_cast<zip_uint64_t>(file(name, std::move(content)));
    EXPECT_EQ(zip_file_set_encryption(za_, index, ZIP_EM_AES_256, "secret"), 0)
        << zip_strerror(za_);
  }
  void close() {
    EXPECT_EQ(zip_close(za_), 0) << zip_strerror(za_);
    za_ = nullptr;
  }

 private:
  zip_t* za_ = nullptr;
  // A deque because emplace_back leaves references to earlier strings valid. A vector would move
  // them when it grows, and short strings keep their bytes inside the object, so libzip would read
  // freed memory.
  std::deque<std::string> contents_;
};

// An archive in a fresh folder, unpacked into "out" beside it.
class UnzipTest : public ::testing::Test {
 protected:
  fs::path zip_path() const { return dir_ / "in.zip"; }
  fs::path out() const { return dir_ / "out"; }
  std::expected<unzip::UnpackResult, unzip::UnzipError> unpack(const unzip::Limits& limits = {}) {
    return unzip::unpack_zip(zip_path(), out(), limits);
  }
  // Only the archive and the destination may be in the folder afterwards.
  void expect_nothing_outside(bool out_exists) {
    Names top;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      top.push_back(e.path().filename().string());
    std::sort(top.begin(), top.end());
    const Names expected = out_exists ? Names{"in.zip", "out"} : Names{"in.zip"};
    EXPECT_EQ(top, expected);
  }
  // Unpacks with the default limits and also requires that no destination is left, so it can't
  // follow a successful unpack unless "out" was removed. ASSERT_FALSE leaves only this helper, not
  // the calling test.
  void expect_failure(Kind kind, const std::string& message) {
    const auto r = unpack();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, kind);
    EXPECT_EQ(r.error().message(), message);
    expect_nothing_outside(false);
  }
  TempDir dir_;
};

constexpr const char* kTooLarge =
    "This zip is too large to open (more than 500 MB or 2,000 files).";

// The top folder shared by all entries is dropped: proj/docs/guide.md becomes docs/guide.md under
// "out". The count of 2 covers files only, not the entry for proj/.
TEST_F(UnzipTest, SingleTopFolderIsNotRepeated) {
  ZipBuilder z(zip_path());
  z.dir("proj/");
  z.file("proj/README.md", "# Hello");
  z.file("proj/docs/guide.md", "guide", ZIP_CM_DEFLATE);
  z.close();
  const auto r = unpack();
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->folder, out());
  EXPECT_EQ(r->files, 2u);
  EXPECT_EQ(r->skipped, Names{});
  EXPECT_EQ(r->entry_document, out() / "README.md");
  EXPECT_EQ(tree(out()), (Names{"README.md", "docs/", "docs/guide.md"}));
  EXPECT_EQ(read_file(out() / "docs/guide.md"), "guide");
  struct stat st {};
  ::stat((out() / "README.md").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  ::stat((out() / "docs").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(UnzipTest, CommonRootKeptWhenAFileIsAtTheTopOrNoFileIsBelow) {
  struct Case {
    Names dirs;
    std::vector<std::string> files;
    Names tree;
  };
  // The first case has a.md beside sub/, so no root is shared. The second shares one folder but
  // has no file, and top/ stays. The third has two roots.
  const Case cases[] = {
      {{"sub/"}, {"a.md", "sub/b.md"}, {"a.md", "sub/", "sub/b.md"}},
      {{"top/", "top/x/", "top/y/"}, {}, {"top/", "top/x/", "top/y/"}},
      {{}, {"one/a.md", "two/b.md"}, {"one/", "one/a.md", "two/", "two/b.md"}},
  };
  for (const Case& c : cases) {
    ZipBuilder z(zip_path());
    for (const auto& d : c.dirs) z.dir(d);
    for (const auto& f : c.files) z.file(f, "x");
    z.close();
    ASSERT_TRUE(unpack());
    EXPECT_EQ(tree(out()), c.tree);
    fs::remove_all(out());
  }
}

TEST_F(UnzipTest, UnsafeNamesAreSkippedAndJunkDropped) {
  ZipBuilder z(zip_path());
  // Between them these names climb out with .., start at the root, carry a drive letter or a
  // backslash, hold DEL or the C1 control U+0085, or name nothing once the dot is dropped.
  const Names unsafe = {
      "../evil.md",    "/abs.md",    "a\\b.md",       "c:evil.md", "C:/drive.md",
      "x/../../up.md", "del\x7F.md", "c1\xC2\x85.md", "./",        "nested/../../../../etc/x"};
  for (const auto& n : unsafe) z.file(n, "bad");
  for (const char* junk : {"__MACOSX/._a.md", "deep/__MACOSX/b.md", ".DS_Store", "sub/Thumbs.db",
                           "desktop.ini", "._x"})
    z.file(junk, "junk");
  z.file("ok.md", "ok");
  // The junk rule looks for the prefix ._ and not for a lone underscore, so sub/._ goes and
  // sub/_.md stays.
  z.file("sub/._", "junk too");
  z.file("sub/_.md", "kept");
  z.file("./dot/./fine.md", "fine");
  z.close();
  const auto r = unpack();
  ASSERT_TRUE(r) << r.error().message();
  // Skipped names are reported in archive order. Junk is neither reported nor counted, and the
  // folder deep/, which held only junk, is not made.
  EXPECT_EQ(r->skipped, unsafe);
  EXPECT_EQ(r->files, 3u);
  EXPECT_EQ(tree(out()), (Names{"dot/", "dot/fine.md", "ok.md", "sub/", "sub/_.md"}));
  expect_nothing_outside(true);
}

// Names not marked UTF-8 are read as CP437, where bytes below 0x20 are symbols; the writer
// refuses C0 controls in names marked UTF-8, and the reader refuses archives that hold one.
TEST_F(UnzipTest, ControlBytesInNamesNeverReachTheFileSystem) {
  {
    ZipBuilder z(zip_path());
    // The é makes the name non-ASCII, so libzip marks it as UTF-8; the @ is a one-byte placeholder
    // that is overwritten below.
    z.file("ctl@\xC3\xA9.md", "bad");
    z.close();
  }
  std::string bytes = read_file(zip_path());
  // A zip stores each name twice, in the local header and in the central directory, and both must
  // change. The patch keeps the length, so offsets stay right, and it breaks the match, so the
  // loop ends.
  for (std::size_t at; (at = bytes.find("ctl@\xC3\xA9.md")) != std::string::npos;)
    bytes[at + 3] = '\x01';
  write_file(zip_path(), bytes);
  expect_failure(Kind::NotZip, "This file isn't a zip archive.");
}

// A NUL inside a stored name (which libzip reads as a space) and a component longer than the
// file system takes: each such entry is skipped and reported, the others unpack.
TEST_F(UnzipTest, NamesWithANulOrTooLongAreSkippedAndTheRestUnpacks) {
  // Common file systems take names of up to 255 bytes: 256 is just over that for a folder, and 300
  // plus .md is well over it for a file.
  const std::string long_file(300, 'a'), long_dir(256, 'd');
  {
    ZipBuilder z(zip_path());
    z.file("hidden.shX.md", "#!/bin/sh\n");
    z.file("sub/nulXname/x.md", "in a folder");
    z.file(long_file + ".md", "long");
    z.file(long_dir + "/x.md", "long folder");
    z.file("ok.md", "ok");
    // A real space has to pass, so a NUL can't be told from the name as libzip converts it.
    z.file("a .md", "a real space");
    z.close();
  }
  std::string bytes = read_file(zip_path());
  for (const std::string marker : {"hidden.shX.md", "nulXname"})
    for (std::size_t at; (at = bytes.find(marker)) != std::string::npos;)
      bytes[at + marker.find('X')] = '\0';
  write_file(zip_path(), bytes);

  const auto r = unpack();
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->skipped, (Names{"hidden.sh\\0.md", "sub/nul\\0name/x.md", long_file + ".md",
                               long_dir + "/x.md"}));
  EXPECT_EQ(r->files, 2u);
  EXPECT_EQ(tree(out()), (Names{"a .md", "ok.md"}));
  expect_nothing_outside(true);
}

TEST_F(UnzipTest, LinksCaseTwinsAndDeepNamesAreSkipped) {
  std::string deep32, deep33;
  // 31 folders plus f.md make 32 components, the deepest path accepted here. deep33 has to be
  // built before f.md is added to deep32; its one extra folder makes 33.
  for (int k = 0; k < 31; ++k) deep32 += "d/";
  deep33 = deep32 + "d/f.md";
  deep32 += "f.md";
  ZipBuilder z(zip_path());
  z.symlink("link.md", "/etc/passwd");
  z.file("Doc.md", "first");
  z.file("doc.md", "second");
  z.file("\xC3\x84rger.md", "first");   // Ärger
  z.file("\xC3\xA4rger.md", "second");  // ärger
  z.dir("Doc.md/");                     // a folder is another key than a file
  z.file(deep32, "deep");
  z.file(deep33, "too deep");
  z.close();
  const auto r = unpack();
  ASSERT_FALSE(r);  // the folder Doc.md/ cannot be made over the file Doc.md
  EXPECT_EQ(r.error().kind, Kind::Io);
  expect_nothing_outside(false);

  ZipBuilder again(zip_path());
  again.symlink("link.md", "/etc/passwd");
  again.file("Doc.md", "first");
  again.file("doc.md", "second");
  again.file("\xC3\x84rger.md", "first");
  again.file("\xC3\xA4rger.md", "second");
  again.file(deep32, "deep");
  again.file(deep33, "too deep");
  again.close();
  const auto ok = unpack();
  ASSERT_TRUE(ok) << ok.error().message();
  // Of two names that differ only in case the first in the archive wins, and the comparison goes
  // beyond ASCII: Ä and ä collide.
  EXPECT_EQ(ok->skipped, (Names{"link.md", "doc.md", "\xC3\xA4rger.md", deep33}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(out() / "link.md")));
  EXPECT_EQ(read_file(out() / "Doc.md"), "first");
  EXPECT_EQ(read_file(out() / "\xC3\x84rger.md"), "first");
  EXPECT_EQ(read_file(out() / deep32), "deep");
}

TEST_F(UnzipTest, TooManyEntriesFailBeforeTheDestinationExists) {
  ZipBuilder z(zip_path());
  for (int k = 0; k < 2001; ++k) z.file("f" + std::to_string(k) + ".md", "");
  z.close();
  expect_failure(Kind::TooLarge, kTooLarge);
  // The count includes junk and folders; the bound itself is allowed.
  unzip::Limits three;
  // d/, .DS_Store and d/a.md are exactly 3 entries, although only one file is written; with a
  // limit of 2 the same archive fails.
  three.max_entries = 3;
  ZipBuilder small(zip_path());
  small.dir("d/");
  small.file(".DS_Store", "");
  small.file("d/a.md", "");
  small.close();
  ASSERT_TRUE(unpack(three));
  fs::remove_all(out());
  three.max_entries = 2;
  EXPECT_EQ(unpack(three).error().kind, Kind::TooLarge);
  expect_nothing_outside(false);
}

TEST_F(UnzipTest, InflationIsBounded) {
  {
    // 10 MiB of zeros deflate to about 10 KiB: far past 100 bytes per compressed byte.
    ZipBuilder z(zip_path());
    z.file("ok.md", "fine");
    z.file("bomb.md", std::string(10 << 20, '\0'), ZIP_CM_DEFLATE);
    z.close();
    expect_failure(Kind::TooLarge, kTooLarge);
  }
  {
    // 900 KiB is under the 1 MiB always allowed, whatever the ratio.
    ZipBuilder z(zip_path());
    z.file("zeros.md", std::string(900 << 10, '\0'), ZIP_CM_DEFLATE);
    z.close();
    const auto r = unpack();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(fs::file_size(out() / "zeros.md"), 900u << 10);
    fs::remove_all(out());
  }
  {
    // The running total: the second file finds less left than it holds.
    unzip::Limits limits;
    // 600 and 400 bytes use up exactly 1000, so the single byte of c.md goes over. At 1001 the
    // same archive fits.
    limits.max_total_bytes = 1000;
    ZipBuilder z(zip_path());
    z.file("a.md", std::string(600, 'a'));
    z.file("b.md", std::string(400, 'b'));
    z.file("c.md", std::string(1, 'c'));
    z.close();
    EXPECT_EQ(unpack(limits).error().kind, Kind::TooLarge);
    expect_nothing_outside(false);
    limits.max_total_bytes = 1001;
    EXPECT_TRUE(unpack(limits));
  }
}

TEST_F(UnzipTest, EncryptedEntryIsRefused) {
  ZipBuilder z(zip_path());
  z.file("open.md", "open");
  z.encrypted("secret.md", "hidden");
  z.close();
  expect_failure(Kind::Encrypted, "This zip is password-protected.");
}

TEST_F(UnzipTest, NotAnArchive) {
  write_file(zip_path(), "just some text, long enough to look like a file of its own\n");
  expect_failure(Kind::NotZip, "This file isn't a zip archive.");

  // Cut in half: the central directory is gone.
  {
    ZipBuilder z(zip_path());
    z.file("a.md", std::string(4000, 'a'));
    z.file("b.md", std::string(4000, 'b'));
    z.close();
  }
  // The central directory sits at the end of a zip, so the first half still starts with a valid
  // local header but has no index.
  fs::resize_file(zip_path(), fs::file_size(zip_path()) / 2);
  expect_failure(Kind::NotZip, "This file isn't a zip archive.");

  write_file(zip_path(), "");
  expect_failure(Kind::NotZip, "This file isn't a zip archive.");

  fs::remove(zip_path());
  ASSERT_EQ(::mkfifo(zip_path().c_str(), 0600), 0);  // must not hang waiting for a writer
  EXPECT_EQ(unpack().error().kind, Kind::NotZip);
  fs::remove(zip_path());
  // A missing file is an I/O failure with the system's text, unlike a file that exists but is no
  // zip.
  const auto missing = unpack();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "The zip couldn't be unpacked: No such file or directory");
  EXPECT_EQ(unzip::classify(missing.error()), Failure::Io);
}

TEST_F(UnzipTest, DamagedDataFailsAndRemovesTheDestination) {
  {
    ZipBuilder z(zip_path());
    z.file("a.md", "first");
    z.file("b.md", std::string(3000, 'b'));
    z.close();
  }
  // Flip bytes of the stored data of b.md: the CRC check at its end fails.
  std::string bytes = read_file(zip_path());
  // The entry is stored, not deflated, so its 3000 bytes appear unchanged in the archive.
  const std::size_t at = bytes.find(std::string(3000, 'b'));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 1500] = 'X';
  write_file(zip_path(), bytes);
  const auto r = unpack();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::Io);
  EXPECT_TRUE(r.error().message().starts_with("The zip couldn't be unpacked: "))
      << r.error().message();
  // a.md was intact, yet the whole destination goes: a failed unpack leaves no partial folder.
  expect_nothing_outside(false);
}

TEST_F(UnzipTest, UnsupportedCompressionIsAnIoFailure) {
  ZipBuilder z(zip_path());
  // Asks whether this libzip can write bzip2; the 1 stands for compressing.
  if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1)) GTEST_SKIP() << "libzip without bzip2";
  z.file("a.md", std::string(100, 'a'), ZIP_CM_BZIP2);
  z.close();
  expect_failure(Kind::Io, "The zip couldn't be unpacked: Compression method not supported");
}

TEST_F(UnzipTest, DestinationMustBeNew) {
  {
    ZipBuilder z(zip_path());
    z.file("a.md", "new");
    z.close();
  }
  // The folder was there before the call, so the failure must not clean it up: a failed call may
  // remove only a destination it made itself.
  fs::create_directory(out());
  write_file(out() / "a.md", "mine");
  const auto r = unpack();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "The zip couldn't be unpacked: File exists");
  EXPECT_EQ(read_file(out() / "a.md"), "mine");
  const auto no_parent = unzip::unpack_zip(zip_path(), dir_ / "missing" / "out");
  ASSERT_FALSE(no_parent);
  EXPECT_EQ(no_parent.error().kind, Kind::Io);
}

TEST_F(UnzipTest, OddNamesGiveResultsNotCrashes) {
  ZipBuilder z(zip_path());
  z.file("caf\xC3\xA9 \xE2\x82\xAC.md", "utf-8");
  z.file(std::string(200, 'n') + ".md", "long but fine");
  z.file(std::string(300, 'L') + ".md", "too long for the file system");
  z.close();
  const auto r = unpack();
  // The name the file system cannot take is skipped and reported; the archive unpacks.
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->skipped, Names{std::string(300, 'L') + ".md"});
  EXPECT_EQ(tree(out()), (Names{"caf\xC3\xA9 \xE2\x82\xAC.md", std::string(200, 'n') + ".md"}));
  expect_nothing_outside(true);
}

TEST_F(UnzipTest, ErrorsAreClassified) {
  EXPECT_EQ(unzip::classify({Kind::NotZip, {}}), Failure::Refused);
  EXPECT_EQ(unzip::classify({Kind::Encrypted, {}}), Failure::Refused);
  EXPECT_EQ(unzip::classify({Kind::TooLarge, {}}), Failure::Refused);
  // For Io the errno decides: EACCES means no access, while EIO stays a plain I/O failure.
  EXPECT_EQ(unzip::classify({Kind::Io, quarnel::util::IoError::from_errno(EACCES)}),
            Failure::NoAccess);
  EXPECT_EQ(unzip::classify({Kind::Io, quarnel::util::IoError::from_errno(EIO)}), Failure::Io);
}

TEST(UnzipMakeDirs, CreatesParentsOnceAndSetsTheMode) {
  TempDir dir;
  std::set<fs::path> created;
  const fs::path target = dir / "a" / "b" / "c";
  ASSERT_TRUE(unzip::make_dirs(target, created));
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0755));
  EXPECT_TRUE(created.contains(target));
  // The same set is passed again, and the call has to succeed although the folder now exists.
  ASSERT_TRUE(unzip::make_dirs(target, created));
  write_file(dir / "file", "x");
  const auto r = unzip::make_dirs(dir / "file" / "sub", created);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::Io);
}

TEST(UnzipEntryDocument, ChoosesReadmeThenIndexThenFirst) {
  struct Case {
    Names files;
    std::optional<std::string> chosen;
  };
  // A readme wins over an index and an index over other documents, without regard to case. A .txt
  // file is not chosen, nor is a bare .md with no stem. With no document at the top, subfolders
  // are searched: a/x.md comes before b/y.md although it is created later, and d/doc.ADOC beats a
  // readme one level deeper.
  const Case cases[] = {
      {{"readme.adoc", "index.md", "a.md"}, "readme.adoc"},
      {{"Index.md", "about.md"}, "Index.md"},
      {{"zz.md", "index.md"}, "index.md"},
      {{"b/y.md", "a/x.md", "top.txt"}, "a/x.md"},
      {{"notes.txt", "sub/more.txt"}, std::nullopt},
      {{"x.mdown", "a/README.MARKDOWN"}, "a/README.MARKDOWN"},
      {{".md", "sub/real.md"}, "sub/real.md"},
      {{"c/deeper/readme.md", "d/doc.ADOC"}, "d/doc.ADOC"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& f : c.files) {
      fs::create_directories((dir / f).parent_path());
      write_file(dir / f, "x");
    }
    const auto chosen = unzip::entry_document(dir.path());
    if (c.chosen) {
      EXPECT_EQ(chosen, dir / *c.chosen);
    } else {
      EXPECT_EQ(chosen, std::nullopt);
    }
  }
}

TEST(UnzipEntryDocument, LinkLoopsEnd) {
  TempDir dir;
  fs::create_directories(dir / "a" / "b");
  // self and again point to their own folder, so following links would give self/again/self and so
  // on without end, with two choices at each level.
  for (const char* name : {"self", "again"}) fs::create_directory_symlink(".", dir / name);
  fs::create_directory_symlink("..", dir / "a" / "b" / "up");
  EXPECT_EQ(unzip::entry_document(dir.path()), std::nullopt);
  write_file(dir / "a" / "b" / "doc.md", "x");
  // The result is the real path, not one that leads through a link.
  EXPECT_EQ(unzip::entry_document(dir.path()), dir / "a" / "b" / "doc.md");
  EXPECT_EQ(unzip::entry_document(dir / "missing"), std::nullopt);
}

}  // namespace

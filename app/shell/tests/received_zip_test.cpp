/*
 * Tests how a received zip archive gets a folder of its own. receive derives a folder name from
 * the archive's name, picks a free one inside the Received folder and passes that path to an
 * unpacker supplied by the caller. The tests supply small fake unpackers, so no real archive is
 * ever read, and they check the chosen paths, the returned errors and what is left on disk.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "quarnel/app/received_zip.hpp"

namespace fs = std::filesystem;
using namespace quarnel::app::shell;

namespace {

struct TempFolder {
  // The process id and a clock reading together keep the folders of parallel and successive tests
  // apart.
  fs::path path = fs::temp_directory_path() /
                  ("quarnel-received-" + std::to_string(::getpid()) + "-" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  TempFolder() { fs::create_directories(path); }
  ~TempFolder() {
    // With an error_code, remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Stands in for the core: makes the folder with one document in it.
received_zip::Unpacked fake_unpack(const fs::path&, const fs::path& into) {
  // Makes one level only, so the parent has to exist already; receive must create Received before
  // it calls the unpacker.
  fs::create_directory(into);
  std::ofstream(into / "README.md") << "# Readme\n";
  return {into, into / "README.md"};
}

}  // namespace

TEST(ReceivedZip, ArchivesAreKnownByTheirNameInAnyCase) {
  struct Case {
    const char* file;
    bool archive;
    const char* folder;
  };
  // Only the last extension is cut, so x.tar.zip gives "x.tar". A name that is nothing but the
  // extension falls back to "Received", and a file that is no archive keeps its full name.
  const Case cases[] = {
      {"/a/notes.zip", true, "notes"},
      {"/a/Notes.ZIP", true, "Notes"},
      {"/a/.zip", true, "Received"},
      {"/a/x.tar.zip", true, "x.tar"},
      {"/a/notes.md", false, "notes.md"},
      {"/a/zip", false, "zip"},
      {"/a/archive.zipx", false, "archive.zipx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(received_zip::is_archive(c.file), c.archive) << c.file;
    EXPECT_EQ(received_zip::folder_name(c.file), c.folder) << c.file;
  }
  // A long name is cut below the file system's limit, never inside a character.
  std::string long_name;
  // 150 characters of two bytes make 300 bytes, well over the 200 allowed. An even size after the
  // cut shows that no character was split.
  for (int i = 0; i < 150; ++i) long_name += "\xC3\xA9";  // "é", two bytes each
  const std::string cut = received_zip::folder_name("/a/" + long_name + ".zip");
  EXPECT_LE(cut.size(), 200u);
  EXPECT_EQ(cut.size() % 2, 0u);
}

TEST(ReceivedZip, EachArchiveGetsAFolderOfItsOwn) {
  TempFolder temp;
  // Neither data nor Received exists yet, so the first receive has to create both levels.
  const fs::path received = temp.path / "data" / "Received";
  const fs::path archive = temp.path / "Notes.zip";
  std::ofstream(archive) << "stands for an archive";
  // The archive is the same each time, so the folders of earlier rounds force the suffix, which
  // starts at 2.
  for (const char* expected : {"Notes", "Notes 2", "Notes 3"}) {
    auto got = received_zip::receive(archive, received, fake_unpack);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->folder, received / expected);
    EXPECT_EQ(got->entry_document, received / expected / "README.md");
  }
  // The archive stays where it was; a file of the folder's name is passed over too.
  EXPECT_TRUE(fs::exists(archive));
  std::ofstream(received / "Notes 4") << "";
  EXPECT_EQ(received_zip::new_folder(received, "Notes"), received / "Notes 5");
}

TEST(ReceivedZip, TheUnpackersRefusalIsTheMessage) {
  TempFolder temp;
  const fs::path received = temp.path / "Received";
  auto got = received_zip::receive(
      temp.path / "x.zip", received,
      [](const fs::path&, const fs::path&) -> std::expected<received_zip::Unpacked, std::string> {
        return std::unexpected(std::string("This file isn't a zip archive."));
      });
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "This file isn't a zip archive.");
  // Received is made before the unpacker runs and stays after a refusal, but receive adds no
  // folder of its own for the archive.
  EXPECT_TRUE(fs::is_directory(received));
  EXPECT_TRUE(fs::is_empty(received));
}

TEST(ReceivedZip, AReceivedFolderThatIsAFileRefusesTheArchive) {
  TempFolder temp;
  std::ofstream(temp.path / "Received") << "not a folder";
  // Shows that the failure comes before unpacking, not from it.
  bool unpacked = false;
  auto got = received_zip::receive(temp.path / "x.zip", temp.path / "Received",
                                   [&](const fs::path& a, const fs::path& into) {
                                     unpacked = true;
                                     return fake_unpack(a, into);
                                   });
  EXPECT_FALSE(got);
  EXPECT_FALSE(unpacked);
}

TEST(ReceivedZip, TheNameRunsOutAfterItsBound) {
  TempFolder temp;
  fs::create_directory(temp.path / "n");
  // Takes "n" and every numbered name up to the bound, so the search has to give up with nullopt.
  for (int i = 2; i <= received_zip::kMaxSameName; ++i)
    fs::create_directory(temp.path / ("n " + std::to_string(i)));
  EXPECT_EQ(received_zip::new_folder(temp.path, "n"), std::nullopt);
}

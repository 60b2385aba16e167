/*
 * Writes archives with Writer, then reads them back with the helpers of zip_read.hpp and at fixed
 * offsets. The tests cover the record layout, byte-for-byte repeatable output, and a writer that
 * stays closed after a refusal or after finish.
 */
#include "quarnel/export/zip_writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zip_read.hpp"

namespace quarnel::exports::zip {
namespace {

TEST(ZipWriter, WritesEntriesInOrderWithFixedStampAndNoExtraField) {
  Writer w;
  std::string big(300000, 'a');
  // Changing each seventh byte (index 7 becomes 'h') avoids one long run while leaving the text
  // easy to compress.
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(w.add("mimetype", "application/epub+zip", Method::Stored));
  ASSERT_TRUE(w.add("OEBPS/big.txt", big, Method::Deflated));
  ASSERT_TRUE(w.add("empty", "", Method::Deflated));
  ASSERT_TRUE(w.add("bin", std::string("\0\1\2", 3), Method::Stored, kRegular0755));
  auto zip = w.finish();
  ASSERT_TRUE(zip);
  // A local header takes 30 bytes and the name 8, so the content starts at 38. That holds only
  // while the entry comes first and has no extra field.
  EXPECT_EQ(zip->substr(30, 8), "mimetype");
  EXPECT_EQ(zip->substr(38, 20), "application/epub+zip");
  const auto entries = local_entries(*zip);
  ASSERT_EQ(entries.size(), 4u);
  const std::vector<std::string> names = {"mimetype", "OEBPS/big.txt", "empty", "bin"};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, names[i]);
    EXPECT_EQ(entries[i].extra, 0u);
    EXPECT_EQ(entries[i].date, 0x0021u);
    EXPECT_EQ(entries[i].time, 0u);
  }
  EXPECT_EQ(entries[0].method, 0u);
  EXPECT_EQ(entries[1].method, 8u);
  EXPECT_LT(entries[1].data.size(), big.size());
  EXPECT_EQ(inflate_raw(entries[1].data, entries[1].usize), big);
  // The checksum covers the original bytes, not the deflated ones.
  EXPECT_EQ(entries[1].crc,
            crc32(0, reinterpret_cast<const Bytef*>(big.data()), static_cast<uInt>(big.size())));
  // inflate_raw returns an error text unless the stream ends properly, so even an empty entry must
  // hold a complete deflate stream.
  EXPECT_EQ(inflate_raw(entries[2].data, 0), "");
  EXPECT_EQ(entries[3].data, std::string("\0\1\2", 3));

  // The end record names four entries and a central directory that starts right after them.
  const std::size_t end = zip->size() - 22;
  ASSERT_EQ(u32(*zip, end), 0x06054b50u);
  EXPECT_EQ(u16(*zip, end + 10), 4u);
  const std::size_t directory = u32(*zip, end + 16);
  EXPECT_EQ(u32(*zip, directory), 0x02014b50u);
  // The first entry was added without a mode, so this checks the default.
  EXPECT_EQ(u32(*zip, directory + 38), kRegular0644);
  EXPECT_EQ(u16(*zip, directory + 30), 0u);  // no extra field in the directory either
}

TEST(ZipWriter, SameInputGivesSameBytes) {
  auto once = [] {
    Writer w;
    (void)w.add("a.xml", std::string(5000, 'x'), Method::Deflated);
    return *w.finish();
  };
  EXPECT_EQ(once(), once());
}

TEST(ZipWriter, RefusesUnusableNamesAndStaysRefused) {
  // An empty name, one with an embedded NUL (its length is given because the literal would
  // otherwise stop there), and one too long for the 16-bit length field, which ends at 65535.
  for (const std::string& name : {std::string(), std::string("a\0b", 3), std::string(70000, 'n')}) {
    Writer w;
    EXPECT_FALSE(w.add(name, "x", Method::Stored));
    // A refusal sticks: a valid entry and finish itself fail afterwards.
    EXPECT_FALSE(w.add("fine", "x", Method::Stored));
    EXPECT_FALSE(w.finish());
  }
  Writer done;
  ASSERT_TRUE(done.finish());
  EXPECT_FALSE(done.add("late", "x", Method::Stored));
}

}  // namespace
}  // namespace quarnel::exports::zip

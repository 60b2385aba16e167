#include "quarnel/export/zip_writer.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::exports::zip {
namespace {

std::uint32_t u16(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}
std::uint32_t u32(const std::string& s, std::size_t at) { return u16(s, at) | u16(s, at + 2) << 16; }

struct Entry {
    std::string name;
    std::uint32_t method, time, date, extra, crc;
    std::string data;  // as stored
    std::uint32_t usize;
};

// Reads the local headers one after the other, as a streaming reader (and epubcheck) does.
std::vector<Entry> local_entries(const std::string& zip) {
    std::vector<Entry> out;
    std::size_t at = 0;
    while (at + 30 <= zip.size() && u32(zip, at) == 0x04034b50) {
        Entry e;
        e.method = u16(zip, at + 8);
        e.time = u16(zip, at + 10);
        e.date = u16(zip, at + 12);
        e.crc = u32(zip, at + 14);
        const std::uint32_t csize = u32(zip, at + 18);
        e.usize = u32(zip, at + 22);
        const std::uint32_t nlen = u16(zip, at + 26);
        e.extra = u16(zip, at + 28);
        e.name = zip.substr(at + 30, nlen);
        e.data = zip.substr(at + 30 + nlen + e.extra, csize);
        at += 30 + nlen + e.extra + csize;
        out.push_back(e);
    }
    return out;
}

std::string inflate_raw(const std::string& data, std::size_t size) {
    std::string out(size, '\0');
    z_stream s{};
    inflateInit2(&s, -15);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&s, Z_FINISH);
    inflateEnd(&s);
    return rc == Z_STREAM_END ? out : std::string("<inflate failed>");
}

TEST(ZipWriter, WritesEntriesInOrderWithFixedStampAndNoExtraField) {
    Writer w;
    std::string big(300000, 'a');
    for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(w.add("mimetype", "application/epub+zip", Method::Stored));
    ASSERT_TRUE(w.add("OEBPS/big.txt", big, Method::Deflated));
    ASSERT_TRUE(w.add("empty", "", Method::Deflated));
    ASSERT_TRUE(w.add("bin", std::string("\0\1\2", 3), Method::Stored, kRegular0755));
    auto zip = w.finish();
    ASSERT_TRUE(zip);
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
    EXPECT_EQ(entries[1].crc, crc32(0, reinterpret_cast<const Bytef*>(big.data()), static_cast<uInt>(big.size())));
    EXPECT_EQ(inflate_raw(entries[2].data, 0), "");
    EXPECT_EQ(entries[3].data, std::string("\0\1\2", 3));

    // The end record names four entries and a central directory that starts right after them.
    const std::size_t end = zip->size() - 22;
    ASSERT_EQ(u32(*zip, end), 0x06054b50u);
    EXPECT_EQ(u16(*zip, end + 10), 4u);
    const std::size_t directory = u32(*zip, end + 16);
    EXPECT_EQ(u32(*zip, directory), 0x02014b50u);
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
    for (const std::string& name : {std::string(), std::string("a\0b", 3), std::string(70000, 'n')}) {
        Writer w;
        EXPECT_FALSE(w.add(name, "x", Method::Stored));
        EXPECT_FALSE(w.add("fine", "x", Method::Stored));
        EXPECT_FALSE(w.finish());
    }
    Writer done;
    ASSERT_TRUE(done.finish());
    EXPECT_FALSE(done.add("late", "x", Method::Stored));
}

}  // namespace
}  // namespace quarnel::exports::zip

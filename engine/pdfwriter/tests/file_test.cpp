// The file layer: the digest that names a file's bytes, and objects written in batches.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file.hpp"

namespace {

using morvane::pdfw::detail::FileDigest;
namespace pdfw = morvane::pdfw;
namespace detail = morvane::pdfw::detail;

morvane::utils::Hash128 digest_of(std::string_view bytes, std::span<const std::size_t> pieces) {
  FileDigest d;
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t at = 0;
  for (std::size_t i = 0; at < bytes.size(); ++i) {
    const std::size_t n =
        pieces.empty() ? bytes.size() : std::min(pieces[i % pieces.size()], bytes.size() - at);
    d.write(p + at, n);
    at += n;
  }
  return d.finish();
}

TEST(PdfFile, TheDigestFollowsTheBytesNotTheirPieces) {
  std::string bytes;
  std::uint32_t x = 12345;
  for (int i = 0; i < 300; ++i) {
    x = x * 1103515245u + 12345u;
    bytes += static_cast<char>(x >> 24);
  }
  const auto whole = digest_of(bytes, {});
  const std::vector<std::vector<std::size_t>> splits = {{1},     {3, 7},  {31},      {32},
                                                        {33, 1}, {64, 5}, {100, 200}};
  for (const auto& s : splits) EXPECT_EQ(digest_of(bytes, s), whole);

  // Every prefix, and every single-bit change of a 65-byte prefix, gives its own digest:
  // zeros appended are not padding, and no position is left out.
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  std::size_t made = 0;
  auto add = [&](std::string_view b) {
    const auto h = digest_of(b, {});
    seen.insert({h.lo, h.hi});
    ++made;
  };
  const std::string zeros(80, '\0');
  for (std::size_t n = 0; n <= zeros.size(); ++n) add(std::string_view(zeros).substr(0, n));
  std::string flipped = bytes.substr(0, 65);
  for (std::size_t i = 0; i < flipped.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
      add(flipped);
      flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
    }
  }
  EXPECT_EQ(seen.size(), made);
}

// Objects of several kinds and sizes; the 3,000th holds a real past PDF 1.4's bound, the
// 4,500th an array past it.
detail::Obj object(std::size_t i) {
  detail::Dict d{{"Type", detail::name("StructElem")}, {"N", static_cast<std::int64_t>(i)}};
  detail::Array kids;
  for (std::size_t k = 0; k < i % 7; ++k)
    kids.push_back(detail::Ref{static_cast<std::uint32_t>(k + 1)});
  d.emplace_back("K", std::move(kids));
  if (i % 3 == 0) d.emplace_back("T", detail::text("Section " + std::to_string(i)));
  if (i % 5 == 0) d.emplace_back("Rect", detail::rect_array(0.5f, 1.25f, 300.125f, 841.89f));
  if (i == 3000) d.emplace_back("Big", 40000.5f);
  if (i == 4500) d.emplace_back("Long", detail::Array(9000, detail::Obj{1}));
  return d;
}

TEST(PdfFile, ObjectsWrittenInBatchesAreWrittenAsOneAfterAnother) {
  // Past one batch, behind a page's content waiting for compression or not, compact and
  // readable, with reader limits checked or not: the same bytes and the same first limit.
  struct Case {
    bool readable;
    bool queued;
    bool pdf14;
    std::size_t n;
  };
  const Case cases[] = {{false, false, false, 9000}, {false, true, false, 9000},
                        {true, false, false, 5000},  {false, true, true, 5000},
                        {false, false, true, 2000},  {true, true, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.readable << c.queued << c.pdf14 << " " << c.n);
    auto write = [&](bool each) {
      pdfw::Settings settings;
      settings.readable = c.readable;
      if (c.pdf14)
        settings.conformance = *pdfw::PdfConformance::build(pdfw::PdfVersion::Pdf14, {}, false);
      detail::File file(settings);
      const detail::Ref root = file.alloc(), info = file.alloc();
      if (c.queued) file.write_stream(file.alloc(), {}, "BT ET", detail::StreamData::Content);
      std::vector<detail::Ref> refs(c.n);
      for (auto& r : refs) r = file.alloc();
      if (each) {
        file.write_each(
            c.n, [&](std::size_t i) { return refs[i]; }, object);
      } else {
        for (std::size_t i = 0; i < c.n; ++i) file.write(refs[i], object(i));
      }
      const auto limit = file.limits().exceeded;
      file.write(root, detail::Dict{{"Type", detail::name("Catalog")}});
      file.write(info, detail::Dict{});
      return std::pair{file.finish(root, info, "", false), limit};
    };
    const auto [one_by_one, limit] = write(false);
    const auto [batched, batched_limit] = write(true);
    EXPECT_EQ(batched, one_by_one);
    EXPECT_EQ(batched_limit, limit);
    if (c.pdf14 && c.n > 3000) {
      EXPECT_EQ(limit, pdfw::LimitKind::Float);
    }
  }
}

// Kept streams as a caller would keep them, counting what it is asked.
class CountingCache final : public pdfw::StreamCache {
 public:
  std::shared_ptr<const std::string> find(const morvane::utils::Hash128& digest) override {
    std::lock_guard lock(mutex_);
    ++finds;
    auto it = kept_.find({digest.lo, digest.hi});
    return it == kept_.end() ? nullptr : it->second;
  }
  void keep(const morvane::utils::Hash128& digest,
            std::shared_ptr<const std::string> deflated) override {
    std::lock_guard lock(mutex_);
    ++keeps;
    kept_[{digest.lo, digest.hi}] = std::move(deflated);
  }
  std::size_t finds = 0, keeps = 0;

 private:
  std::mutex mutex_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::shared_ptr<const std::string>> kept_;
};

// Page content of its own per index, every seventh page repeating the one before it.
std::string page_content(std::size_t i) {
  const std::size_t k = i % 7 == 6 ? i - 1 : i;
  std::string out;
  for (std::size_t line = 0; line < 40 + k % 13; ++line)
    out += "BT /F1 12 Tf 1 0 0 -1 72 " + std::to_string(k * 3 + line) + " Tm [(" +
           std::to_string(k * line) + ")] TJ ET\n";
  return out;
}

TEST(PdfFile, PageContentCompressedMeanwhileKeepsTheFileInOrder) {
  // Content streams wait for their compression while later objects queue behind them;
  // written at once instead (as binary data, compressed on the spot), the file is the
  // same. Few pages and many, objects of every kind in between, with kept streams and
  // without, and a second document finding them kept.
  CountingCache cache;
  for (const std::size_t pages : {0, 1, 31, 32, 33, 64, 65, 97, 200}) {
    for (const bool cached : {false, true}) {
      SCOPED_TRACE(testing::Message() << pages << " pages, kept " << cached);
      auto write = [&](bool at_once) {
        pdfw::Settings settings;
        if (cached && !at_once) settings.stream_cache = &cache;
        detail::File file(settings);
        const detail::Ref root = file.alloc(), info = file.alloc();
        for (std::size_t i = 0; i < pages; ++i) {
          file.write_stream(file.alloc(), {}, page_content(i),
                            at_once ? detail::StreamData::Binary : detail::StreamData::Content);
          file.write(file.alloc(), object(i));
          if (i % 10 == 3) file.write_deflated(file.alloc(), {}, detail::deflate("q Q"));
          if (i % 25 == 24) {
            std::vector<detail::Ref> refs(600);
            for (auto& r : refs) r = file.alloc();
            file.write_each(
                refs.size(), [&](std::size_t k) { return refs[k]; }, object);
          }
        }
        file.write(root, detail::Dict{{"Type", detail::name("Catalog")}});
        file.write(info, detail::Dict{});
        EXPECT_TRUE(file.complete());
        return file.finish(root, info, "", false);
      };
      const auto reference = write(true);
      EXPECT_EQ(write(false), reference);
      if (cached) {
        // Found kept this time, every page.
        const std::size_t keeps = cache.keeps;
        EXPECT_EQ(write(false), reference);
        EXPECT_EQ(cache.keeps, keeps);
      }
    }
  }
  EXPECT_GT(cache.finds, 0u);
}

}  // namespace

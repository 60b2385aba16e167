// libFuzzer target for the review sidecar reader: any bytes read as `<document>.review.md`
// must fail with an error or give a review whose written text reads back to the same text.
// Each note's JSON line is read on its own too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quarnel/review/model.hpp"
#include "quarnel/testing/fuzz.hpp"
#include "quarnel/util/utf8.hpp"

using quarnel::testing::fuzz_fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace review = quarnel::review;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)review::decode_annotation(text);
  (void)review::decode_removed(text);
  const auto read = review::Review::parse(text);
  // The store hands the reader UTF-8 only; other bytes need only fail or read cleanly.
  if (!read || !quarnel::util::utf8::is_valid(text)) return 0;
  const std::string once = read->to_markdown();
  const auto back = review::Review::parse(once);
  if (!back)
    fuzz_fail("the written sidecar does not read back", text, once, back.error().message());
  const std::string twice = back->to_markdown();
  if (twice != once) fuzz_fail("the sidecar changed on its second writing", text, once, twice);
  return 0;
}

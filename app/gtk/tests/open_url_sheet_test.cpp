#include "quarnel/app/open_url_sheet.hpp"

#include <gtest/gtest.h>

namespace quarnel::app::gtk {
namespace {

TEST(OpenUrlSheet, only_a_lone_https_link_prefills_the_field) {
  struct Case {
    std::optional<std::string> copied;
    std::string field;
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {"", ""},
      {"  https://github.com/o/r/tree/main/docs\n", "https://github.com/o/r/tree/main/docs"},
      {"HTTPS://gitlab.com/g/p", "HTTPS://gitlab.com/g/p"},
      {"https://github.com/o/r and more", ""},
      {"https://github.com/o/r\nhttps://github.com/o/s", ""},
      {"http://github.com/o/r", ""},
      {"ftp://example.org/a.md", ""},
      {"https:///o/r", ""},
      {"https://user:secret@github.com/o/r", ""},
      {"# A heading\n", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(open_url_sheet::prefill(c.copied), c.field) << c.copied.value_or("(none)");
}

}  // namespace
}  // namespace quarnel::app::gtk

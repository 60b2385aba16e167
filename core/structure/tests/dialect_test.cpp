/*
 * Tests how extension names switch on the flags of a Dialect. of() builds a Dialect from bare
 * names, and most checks compare it as a whole with one set by hand, so a flag switched on by
 * mistake fails too.
 */
#include <gtest/gtest.h>

#include "quarnel/structure/dialect.hpp"

namespace quarnel::structure::dialect {
namespace {

Dialect of(std::initializer_list<const char*> names) {
  std::vector<ExtensionEntry> entries;
  for (const char* n : names) entries.push_back(ExtensionEntry::make(n));
  return Dialect::from_extensions(entries);
}

TEST(DialectTest, ExtensionNames) {
  Dialect none;
  Dialect d = of({"toc", "admonition", "pymdownx.details", "pymdownx.superfences"});
  // highlight is on although no entry names it.
  EXPECT_TRUE(d.details && d.superfences && d.highlight);
  EXPECT_FALSE(d.tabbed || d.attr_list || d.site);

  Dialect attr;
  attr.attr_list = true;
  EXPECT_EQ(of({"markdown.extensions.attr_list"}), attr);
  Dialect keys;
  keys.keys = true;
  EXPECT_EQ(of({"markdown.extensions.pymdownx.keys"}), keys);
  // The prefixes are recognised in one order only: "markdown.extensions." first, then "pymdownx.".
  EXPECT_EQ(of({"pymdownx.markdown.extensions.keys"}), none);

  Dialect emoji;
  emoji.emoji = emoji.icons = true;
  // White space around a name is ignored, but letter case counts.
  EXPECT_EQ(of({"  pymdownx.emoji \t"}), emoji);
  EXPECT_EQ(of({"Emoji"}), none);

  Dialect extra;
  extra.attr_list = extra.md_in_html = extra.superfences = extra.highlight = true;
  // The pymdownx prefix matters here: it adds superfences and highlight, which plain "extra"
  // leaves off.
  EXPECT_EQ(of({"pymdownx.extra"}), extra);
  Dialect plain_extra;
  plain_extra.attr_list = plain_extra.md_in_html = true;
  EXPECT_EQ(of({"extra"}), plain_extra);
  EXPECT_EQ(of({"markdown.extensions.extra"}), plain_extra);
  EXPECT_EQ(of({}), none);

  // The repeated "tabbed" changes nothing.
  Dialect all =
      of({"tabbed", "details", "emoji", "attr_list", "md_in_html", "keys", "highlight", "tabbed"});
  EXPECT_TRUE(all.tabbed && all.details && all.emoji && all.icons && all.attr_list &&
              all.md_in_html && all.keys && all.superfences && all.highlight && !all.site);
}

}  // namespace
}  // namespace quarnel::structure::dialect

/*
 * Checks how deep links are read and what the router does with them. The first test feeds link
 * texts to the parser; the others drive DeepLinks through World, which answers its questions from
 * plain sets and writes each action down as a line of text. A test sets up the world, sends a
 * request, and compares the lines from take(). Anchors and origins do not show in the "open" and
 * "tab" lines, so they are fetched with registered(), which hands them over once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "quarnel/app/deep_links.hpp"
#include "quarnel/app/real_core.hpp"

using namespace quarnel::app;
using namespace quarnel::app::shell;
using Kind = LinkRequest::Kind;
using namespace std::chrono_literals;

// The refusals fall into four groups: another scheme is not_ours, a link of ours that makes no
// sense is unreadable, a name or anchor over its limit is bad_path, and an oversized link is
// too_long.
TEST(DeepLinkText, EveryFormAndItsRefusals) {
  core_bindings::RealCore core;
  struct Case {
    std::string text;
    std::expected<LinkRequest, LinkError> want;
  };
  auto link = [](Kind kind, std::string path, std::optional<std::string> anchor = {},
                 bool broad = false) {
    return LinkRequest{kind, files::Url::file(std::move(path)), std::move(anchor), broad, {}};
  };
  auto refused = [](LinkError e) { return std::unexpected(e); };
  // One byte over the limit, so the smallest refused length is what gets tested, here and for the
  // anchor.
  const std::string long_name(kMaxNameBytes + 1, 'n');
  const std::string long_anchor(kMaxAnchorBytes + 1, 'a');
  // The link holds a real NUL byte. Built from a plain pointer, the string would end at "/a" and
  // test another link, so the case below passes the array's size less its terminator.
  static constexpr char kNulLink[] = "quarnel-studio://show?path=/a\0b.md";
  const Case cases[] = {
      {"quarnel-studio://show?path=/a/b.md&anchor=intro", link(Kind::show, "/a/b.md", "intro")},
      {"quarnel-studio://open?path=/a%20b/c%C3%A9.md#sec",
       link(Kind::open, "/a b/c\xC3\xA9.md", "sec")},
      // The anchor item wins over the fragment.
      {"quarnel-studio://open?path=/x.md&anchor=one#two", link(Kind::open, "/x.md", "one")},
      {"QUARNEL-Studio://open?path=/docs/&broad=1", link(Kind::open, "/docs/", {}, true)},
      {"quarnel-studio://open?path=/docs&broad=yes", link(Kind::open, "/docs")},
      {"quarnel-view://show?path=/x.adoc", link(Kind::show, "/x.adoc")},
      {"quarnel-studio://open?url=https%3A%2F%2Fexample.org%2Fa.md",
       LinkRequest{Kind::open_url, files::Url::file("/"), {}, false, "https://example.org/a.md"}},
      // An escape that is no escape stays as written.
      {"quarnel-studio://show?path=/a%ZZ%2.md", link(Kind::show, "/a%ZZ%2.md")},
      {"https://example.org/", refused(LinkError::not_ours)},
      {"quarnel-studiox://show?path=/a.md", refused(LinkError::not_ours)},
      {"", refused(LinkError::not_ours)},
      {"quarnel-studio:", refused(LinkError::unreadable)},
      {"quarnel-studio://frob?path=/a.md", refused(LinkError::unreadable)},
      {"quarnel-studio://show?path=a.md", refused(LinkError::unreadable)},
      {"quarnel-studio://show", refused(LinkError::unreadable)},
      {"quarnel-studio://open?url=http%3A%2F%2Fexample.org%2F", refused(LinkError::unreadable)},
      {"quarnel-studio://open?url=https%3A%2F%2F", refused(LinkError::unreadable)},
      {"quarnel-studio://show?path=/a%00b.md", refused(LinkError::unreadable)},
      {std::string(kNulLink, sizeof kNulLink - 1), refused(LinkError::unreadable)},
      {"quarnel-studio://show?path=/a.md&anchor=x%0Ay", refused(LinkError::unreadable)},
      {"quarnel-studio://show?path=/%FF.md", refused(LinkError::unreadable)},
      {"quarnel-studio://show?path=/d/" + long_name + ".md", refused(LinkError::bad_path)},
      {"quarnel-studio://show?path=/a.md&anchor=" + long_anchor, refused(LinkError::bad_path)},
      {"quarnel-studio://show?path=/" + std::string(100 * 1024, 'x'), refused(LinkError::too_long)},
  };
  // The text in the failure message is cut because one case is more than 100 KiB long.
  for (const Case& c : cases)
    EXPECT_EQ(read_deep_link(c.text, core), c.want) << c.text.substr(0, 80);
}

namespace {

// A file system, granted folders and windows that the router asks, and a record of what
// it did.
struct World {
  // Time moves when a test calls set(), so expiry is tested without waiting.
  runtime::VirtualClock clock;
  std::set<std::string> files, folders, shown, folder_windows, broad;
  std::vector<std::string> granted;  // folders ending in "/"
  std::vector<std::string> did;
  bool answer = true;
  // Answers held back while answer_later is set; a test calls them when it wants the reader to
  // decide.
  std::vector<std::function<void(bool)>> asked;
  bool answer_later = false;
  // Tabs by the place their document was reached from; ways back kept for replaced files.
  std::map<std::string, DeepLinks::TabId> reached;
  std::map<std::string, files::DocumentPlace> replaced;

  // The added slash lets a folder match its own grant: "/p" becomes "/p/" and is covered by "/p/",
  // while "/pq" is not.
  bool covers(const std::string& path) const {
    for (const auto& g : granted)
      if ((path + "/").starts_with(g)) return true;
    return false;
  }

  // Declared last, so it is built after the sets its callbacks read and destroyed before them. The
  // callbacks are given by position and must follow the order of the fields in Services. They
  // capture `this`, so a World has to stay where it was made.
  DeepLinks links{DeepLinks::Services{
      clock,
      [this](const files::Url& f) { return shown.contains(f.path()); },
      [this](const files::Url& u) { return covers(u.path()); },
      [this](const files::Url& u) -> std::optional<bool> {
        // The sets hold paths without a final slash while folder addresses come with one, so it is
        // dropped; "/" itself is kept.
        std::string p = u.path();
        if (p.size() > 1 && p.back() == '/') p.pop_back();
        if (files.contains(p) || folders.contains(p)) return true;
        // Outside the granted folders the answer is unknown rather than no. The router can report
        // a target as missing where the answer is a definite false.
        if (!covers(p)) return std::nullopt;
        return false;
      },
      [this](const std::string& path) -> std::optional<bool> {
        // Tells a folder (true) from a file (false); a path in neither set gives no answer, which
        // leaves the router to judge by the name.
        std::string p = path;
        if (p.size() > 1 && p.back() == '/') p.pop_back();
        if (folders.contains(p)) return true;
        if (files.contains(p)) return false;
        return std::nullopt;
      },
      [this](const files::Url& f) { return folder_windows.contains(f.path()); },
      [this](const files::Url& f) { return broad.contains(f.path()); },
      {"md", "markdown", "adoc"},
      [this](const std::string& title, const std::string& message, const std::string& button,
             std::function<void(bool)> done) {
        did.push_back("ask " + title + " | " + message + " | " + button);
        // Normally the answer comes back before this call returns, so a test sees the question and
        // its outcome in a single take().
        if (answer_later)
          asked.push_back(std::move(done));
        else
          done(answer);
      },
      [this](const std::string& title, const std::string&) { did.push_back("alert " + title); },
      [this](const files::Url& u) { did.push_back("missing " + u.path()); },
      [this](const files::Url& f, const std::optional<std::string>& anchor, bool history,
             const std::optional<files::DocumentPlace>& from) {
        // Each optional part adds its own words, so a line without " +history" or " from" also
        // proves that none was passed.
        did.push_back("reveal " + f.path() + (anchor ? " #" + *anchor : "") +
                      (history ? " +history" : "") + (from ? " from " + from->url.path() : ""));
      },
      [this](const files::Url& f) { did.push_back("open " + f.path()); },
      [this](const files::Url& f) { did.push_back("folder " + f.path()); },
      [this](const files::Url& f) { did.push_back("choose " + f.path()); },
      [this](const files::DocumentPlace& p) -> std::optional<DeepLinks::TabId> {
        // The key is the path, "#" and the anchor; a place without an anchor ends in "#".
        auto it = reached.find(p.url.path() + "#" + p.anchor.value_or(""));
        if (it == reached.end()) return std::nullopt;
        return it->second;
      },
      [this](const files::Url& f) -> std::optional<files::DocumentPlace> {
        // Erased as it is handed out, so a way back is given once.
        auto it = replaced.find(f.path());
        if (it == replaced.end()) return std::nullopt;
        auto out = it->second;
        replaced.erase(it);
        return out;
      },
      [this](const files::Url& f, DeepLinks::TabId beside, bool replaces) {
        did.push_back("tab " + f.path() + " beside " + std::to_string(beside) +
                      (replaces ? " replacing" : ""));
      }}};

  // Empties the record as well, so each expectation sees just what happened since the last one.
  std::vector<std::string> take() { return std::exchange(did, {}); }
  void handle(Kind kind, std::string path, std::optional<std::string> anchor = {},
              bool broad_flag = false) {
    links.handle(LinkRequest{kind, files::Url::file(std::move(path)), anchor, broad_flag, {}});
  }
};

using Did = std::vector<std::string>;

}  // namespace

TEST(DeepLinks, OpenAFileAsksOnlyOutsideTheGrantedFolders) {
  World w;
  w.files = {"/p/a.md", "/o/b.md"};
  w.granted = {"/p/"};
  w.handle(Kind::open, "/p/a.md", "intro");
  EXPECT_EQ(w.take(), (Did{"open /p/a.md"}));
  // The anchor is not part of the "open" line: the router holds it until the document registers,
  // and this call plays that part.
  EXPECT_EQ(w.links.registered(files::Url::file("/p/a.md")).anchor, "intro");

  // On a no, the question is the sole line recorded and nothing opens.
  w.answer = false;
  w.handle(Kind::open, "/o/b.md");
  EXPECT_EQ(
      w.take(),
      (Did{"ask A link asked Quarnel Studio to open \u201Cb.md\u201D | /o/b.md | Open\u2026"}));
  w.answer = true;
  w.handle(Kind::open, "/o/b.md");
  // The question was recorded first, so the last line is the one that counts.
  EXPECT_EQ(w.take().back(), "open /o/b.md");

  // Shown already: it comes forward, nothing asks.
  w.shown = {"/o/b.md"};
  w.handle(Kind::open, "/o/b.md", "x");
  EXPECT_EQ(w.take(), (Did{"reveal /o/b.md #x"}));
}

TEST(DeepLinks, MissingTargetsAreReportedOnlyWhenThatCanBeTold) {
  World w;
  w.granted = {"/p/"};
  w.handle(Kind::open, "/p/gone.md");  // covered: known to be missing
  EXPECT_EQ(w.take(), (Did{"missing /p/gone.md"}));
  w.handle(Kind::open, "/p/gone");  // no extension: a folder
  EXPECT_EQ(w.take(), (Did{"missing /p/gone/"}));
  // Outside: asked, then left to the opener.
  w.handle(Kind::open, "/q/gone.md");
  // Existence is unknown out here, so after the yes the file goes to the opener instead of being
  // reported as missing.
  EXPECT_EQ(w.take().back(), "open /q/gone.md");
  w.handle(Kind::show, "/q/gone");
  const Did did = w.take();
  ASSERT_EQ(did.size(), 2u);
  // For a folder outside the grants, the yes leads to the chooser rather than straight to a
  // window.
  EXPECT_EQ(did.back(), "choose /q/gone/");
}

TEST(DeepLinks, FoldersBroadOrNot) {
  World w;
  // `folders` is looked up without the final slash, but `broad` and folder_windows with the
  // address as the router passes it, which ends in one.
  w.folders = {"/home/r", "/p/site", "/o/docs"};
  w.broad = {"/home/r/"};
  w.granted = {"/p/"};
  // The home folder asks the broad question, never the open one.
  w.handle(Kind::open, "/home/r");
  // /home/r is not granted, so the yes leads on to the chooser. /p/site further down lies under a
  // grant and opens directly after the same question.
  EXPECT_EQ(w.take(), (Did{"ask Give Quarnel Studio access to all of /home/r? | This folder "
                           "holds much more than documents. Choose a project folder instead "
                           "unless you meant to open all of it. | Give Access",
                           "choose /home/r/"}));
  // The link's own flag makes any folder broad.
  w.handle(Kind::show, "/p/site", {}, true);
  EXPECT_EQ(w.take(), (Did{"ask Give Quarnel Studio access to all of /p/site? | This folder "
                           "holds much more than documents. Choose a project folder instead "
                           "unless you meant to open all of it. | Give Access",
                           "folder /p/site/"}));
  // The same folder without the flag: it is granted and not broad, so no question comes up. The
  // final slash in the link makes no difference.
  w.handle(Kind::open, "/p/site/");
  EXPECT_EQ(w.take(), (Did{"folder /p/site/"}));
  w.answer = false;
  w.handle(Kind::open, "/o/docs");
  EXPECT_EQ(w.take(), (Did{"ask A link asked Quarnel Studio to open \u201Cdocs\u201D | /o/docs/ | "
                           "Open\u2026"}));
  // A window shows it already: no question, and the chooser grants it.
  w.folder_windows = {"/o/docs/"};
  w.handle(Kind::open, "/o/docs");
  EXPECT_EQ(w.take(), (Did{"choose /o/docs/"}));
}

TEST(DeepLinks, ShowJumpsInAnOpenDocumentOrWaitsAMinute) {
  World w;
  w.files = {"/p/a.md"};
  w.granted = {"/p/"};
  w.shown = {"/p/a.md"};
  w.handle(Kind::show, "/p/a.md", "two");
  // A show link into an open document asks for a history step; the open link in the first router
  // test does not.
  EXPECT_EQ(w.take(), (Did{"reveal /p/a.md #two +history"}));

  w.shown.clear();
  // With no anchor there is nothing to keep for later, and show does not open a file.
  w.handle(Kind::show, "/p/a.md");  // no anchor, not open: nothing
  w.handle(Kind::show, "/p/a.md", "three");
  EXPECT_EQ(w.take(), Did{});  // the document itself is not opened
  w.clock.set(59s);
  // The path is spelled differently from the link and still finds the entry, because both come
  // down to the same key.
  EXPECT_EQ(w.links.registered(files::Url::file("/p/./a.md")).anchor, "three");
  EXPECT_TRUE(w.links.registered(files::Url::file("/p/a.md")).empty());  // applied once

  w.handle(Kind::show, "/p/a.md", "four");
  // "four" was noted at 59 s and is asked for at 120 s, 61 s later and past the minute.
  w.clock.set(59s + 61s);
  EXPECT_TRUE(w.links.registered(files::Url::file("/p/a.md")).empty());
  // The expired entry is gone from the map too, not merely withheld.
  EXPECT_EQ(w.links.waiting(), 0u);
}

TEST(DeepLinks, ShowKeepsTheLastOriginAndAnchor) {
  World w;
  const files::DocumentPlace first{files::Url::file("/p/one.md"), "a", false};
  const files::DocumentPlace second{files::Url::file("/p/two.md"), "b", false};
  // Two shows reach the same document before it registers. Both ask for it to be opened, but the
  // second replaces the origin and anchor of the first.
  w.links.show({files::Url::file("/p/c.md"), "x", false}, first);
  w.links.show({files::Url::file("/p/c.md"), "y", false}, second);
  EXPECT_EQ(w.take(), (Did{"open /p/c.md", "open /p/c.md"}));
  auto arrival = w.links.registered(files::Url::file("/p/c.md"));
  EXPECT_EQ(arrival.origin, second);
  EXPECT_EQ(arrival.anchor, "y");
  // Shown: forward, no step back, the way back handed over.
  w.shown = {"/p/c.md"};
  w.links.show({files::Url::file("/p/c.md"), "z", false}, first);
  EXPECT_EQ(w.take(), (Did{"reveal /p/c.md #z from /p/one.md"}));
}

TEST(DeepLinks, WebAddressesSaySoAndNothingIsFetched) {
  World w;
  // The address travels in the last field; the file path "/" is a mere filler for this kind.
  w.links.handle(LinkRequest{Kind::open_url, files::Url::file("/"), {}, false, "https://h/x"});
  EXPECT_EQ(w.take(), (Did{"alert Quarnel Studio can't open web addresses yet"}));
  EXPECT_NE(DeepLinks::web_unavailable_message(std::string(10000, 'u')).size(), 10000u);
}

TEST(DeepLinks, ManyLinksAtOnceEachActOnceAndTheMapsStayBounded) {
  World w;
  w.granted = {"/p/"};
  w.answer_later = true;
  for (int i = 0; i < 20; ++i) w.handle(Kind::open, "/o/" + std::to_string(i) + ".md");
  // No question replaces another: twenty wait side by side, and each yes below leads to one open.
  ASSERT_EQ(w.asked.size(), 20u);
  for (auto& done : w.asked) done(true);
  const Did did = w.take();
  EXPECT_EQ(std::count_if(did.begin(), did.end(),
                          [](const std::string& d) { return d.starts_with("open "); }),
            20);
  w.answer_later = false;
  // None of these documents is open, so each link leaves an anchor waiting. The count stops at
  // kMaxWaiting, which the 300 links must reach for the check to hold.
  for (int i = 0; i < 300; ++i) w.handle(Kind::show, "/p/" + std::to_string(i) + ".md", "a");
  EXPECT_EQ(w.links.waiting(), DeepLinks::kMaxWaiting);
  // The router is gone before the reader answers: nothing happens.
  World v;
  {
    // This World and its router end with the block; the pending answers move to `v` and outlive
    // them.
    auto asked = std::make_unique<World>();
    asked->answer_later = true;
    asked->handle(Kind::open, "/o/late.md");
    v.asked = std::move(asked->asked);
  }
  // No expectation follows: the point is that an answer can still be called after its router has
  // gone.
  for (auto& done : v.asked) done(true);
}

TEST(DeepLinks, PathKeysMeetThroughDotsAndSlashes) {
  // "." is dropped and "b/.." cancels out, which leaves /a/c.md. On the next line the final slash
  // goes, so a folder has the same key with or without it.
  EXPECT_EQ(path_key(files::Url::file("/a/./b/../c.md")), "/a/c.md");
  EXPECT_EQ(path_key(files::Url::directory("/nonexistent-dir-q/")), "/nonexistent-dir-q");
  // The scheme is matched without regard to case, and the colon is required: the bare word below
  // is not a link.
  EXPECT_TRUE(is_deep_link("Quarnel-Studio:x"));
  EXPECT_TRUE(is_deep_link("quarnel-view://show"));
  EXPECT_FALSE(is_deep_link("quarnel-studio"));
  EXPECT_FALSE(is_deep_link("file:///a.md"));
}

TEST(DeepLinks, GoingBackTakesThePlaceOfTheTabReachedFromThere) {
  World w;
  const files::DocumentPlace back{files::Url::file("/p/a.md"), "intro", true};
  const files::DocumentPlace earlier{files::Url::file("/p/start.md"), std::nullopt, false};
  // The key names the same place as `back`, so tab 7 counts as reached from there and is the one
  // to be replaced.
  w.reached["/p/a.md#intro"] = 7;
  // The earlier way back of a.md. The router takes it and returns it as the origin, so the reader
  // can go on back to start.md.
  w.replaced.insert_or_assign("/p/a.md", earlier);
  w.links.show(back, std::nullopt);
  EXPECT_EQ(w.take(), (Did{"tab /p/a.md beside 7 replacing"}));
  auto arrival = w.links.registered(files::Url::file("/p/a.md"));
  EXPECT_EQ(arrival.origin, earlier);
  EXPECT_EQ(arrival.anchor, "intro");

  // Table: what else the same place does.
  struct Case {
    const char* what;
    files::DocumentPlace place;
    std::optional<files::DocumentPlace> from;
    bool shown;
    Did did;
  };
  // Differs from `back` in the last field alone, the one that asks to take over a tab.
  const files::DocumentPlace plain{files::Url::file("/p/a.md"), "intro", false};
  const Case cases[] = {
      // Not a replacement, or followed from somewhere: an ordinary show.
      {"no replaces", plain, std::nullopt, false, {"open /p/a.md"}},
      {"with from", back, earlier, false, {"open /p/a.md"}},
      // Shown already: it comes forward at its anchor, without a step back, and no tab opens.
      {"shown", back, std::nullopt, true, {"reveal /p/a.md #intro"}},
  };
  // Tab 7 stays in `reached` throughout, so these cases show that the place, the origin or an open
  // document decides, not a lack of tabs.
  for (const Case& c : cases) {
    w.shown.clear();
    if (c.shown) w.shown.insert("/p/a.md");
    w.links.show(c.place, c.from);
    EXPECT_EQ(w.take(), c.did) << c.what;
  }
  // No tab was reached from the place: an ordinary show too.
  w.shown.clear();
  // The place asks for a replacement, but `reached` has no entry for "/p/b.md#".
  w.links.show({files::Url::file("/p/b.md"), std::nullopt, true}, std::nullopt);
  EXPECT_EQ(w.take(), (Did{"open /p/b.md"}));
}

TEST(DeepLinks, ANewTabJoinsTheWindowUnlessTheDocumentIsShown) {
  World w;
  w.links.open_in_new_tab({files::Url::file("/p/b.md"), "two", false}, 3);
  // No " replacing" here: tab 3 stays and the new one goes next to it.
  EXPECT_EQ(w.take(), (Did{"tab /p/b.md beside 3"}));
  auto arrival = w.links.registered(files::Url::file("/p/b.md"));
  EXPECT_EQ(arrival.anchor, "two");
  // A new tab starts without a way back, while its anchor waits as usual.
  EXPECT_EQ(arrival.origin, std::nullopt);
  w.shown = {"/p/b.md"};
  w.links.open_in_new_tab({files::Url::file("/p/b.md"), "one", false}, 3);
  // The open document comes forward where it is, so tab 3 plays no part and no second copy
  // appears.
  EXPECT_EQ(w.take(), (Did{"reveal /p/b.md #one"}));
}

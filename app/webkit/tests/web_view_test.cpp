#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include "web_view_fixture.hpp"

namespace quarnel::app::webkit::testing {
namespace {

bool loaded(FakeController& c) { return c.did_load > 0; }

TEST(webview_load, ContentShownBeforeLoadIsAppliedOnceAfterTheSettings) {
  auto env = environment(stand_in_root());
  FakeController controller;
  PreviewWebView view(env, controller);
  // The main loop is not driven between these two updates and the wait below. The exact list of
  // one setActive and one apply then shows that the second text replaced the first instead of
  // queueing behind it.
  view.update(std::string("<p>first</p>"), {}, std::nullopt, std::nullopt);
  view.update(std::string("<p id='second'>second</p>"), {}, std::nullopt, std::nullopt);
  ASSERT_TRUE(run_until([&] { return controller.applied > 0; }));
  EXPECT_EQ(stand_in_call_names(view.web_view()), (std::vector<std::string>{"setActive", "apply"}));
  const page_bridge::PageValue calls = stand_in_calls(view.web_view());
  EXPECT_EQ(calls[1]["args"][0], "<p id='second'>second</p>");
  EXPECT_EQ(calls[0]["args"][0], true);
  auto text = eval(view.web_view(), "return document.getElementById('second').textContent;");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "second");
  EXPECT_TRUE(loaded(controller));
}

}  // namespace
}  // namespace quarnel::app::webkit::testing

namespace quarnel::app::webkit::testing {
namespace {

TEST(webview_real_page, LoadsThroughTheSchemeAndAppliesRenderedHtml) {
  auto env = environment(real_page_root());
  FakeController controller;
  PreviewWebView view(env, controller);
  view.update(std::string("<h1 id=\"intro\">Introduction</h1><p>Some text.</p>"), {}, std::nullopt,
              std::nullopt);
  ASSERT_TRUE(run_until([&] { return controller.applied > 0; }, 30));
  auto heading =
      eval(view.web_view(),
           "const h = document.getElementById('intro'); return h ? h.textContent : null;");
  ASSERT_TRUE(heading);
  EXPECT_EQ(*heading, "Introduction");
  // In JavaScript `&&` yields its right side when the left holds, so this returns the string
  // "function" when both the object and its method exist, and false when the object is missing.
  auto api = eval(view.web_view(),
                  "return typeof window.quarnelView === 'object' && typeof quarnelView.apply;");
  ASSERT_TRUE(api);
  EXPECT_EQ(*api, "function");
}

}  // namespace
}  // namespace quarnel::app::webkit::testing

#include <filesystem>
#include <fstream>

#include "quarnel/app/message_bridge.hpp"

namespace quarnel::app::webkit::testing {
namespace {

namespace fs = std::filesystem;

// Keeps arrival order and skips other kinds of message. A section message without an id counts as
// an empty string, so it still shows up in a comparison.
std::vector<std::string> section_ids(const FakeController& c) {
  std::vector<std::string> ids;
  for (const auto& m : c.messages)
    if (auto* s = std::get_if<page_bridge::page_message::Section>(&m))
      ids.push_back(s->id.value_or(""));
  return ids;
}

// Posts a last message from the page's own script and waits for it, so that anything the
// page posted before it has arrived too.
void post_sentinel(PreviewWebView& view, FakeController& c) {
  // The 200 ms pause lets messages already under way from frames or inline scripts arrive before
  // the sentinel. If the sentinel never comes, the wait below just ends, and the caller's
  // comparison of ids fails.
  eval(
      view.web_view(),
      "await new Promise((r) => setTimeout(r, 200)); qnvPost({type: 'section', id: 'sentinel'}); return true;");
  run_until([&] {
    const auto ids = section_ids(c);
    return !ids.empty() && ids.back() == "sentinel";
  });
}

TEST(webview_navigation, links_open_outside_or_are_cancelled) {
  auto env = environment(stand_in_root());
  FakeController controller;
  PreviewWebView view(env, controller);
  std::vector<std::string> opened;
  // Records the addresses instead of opening them, so an empty list at the end proves that no link
  // left the view.
  view.coordinator().open_externally = [&](const std::string& url) { opened.push_back(url); };
  view.update(std::string("<a id='web' href='https://example.org/clicked'>web</a>"
                          "<a id='anchor' href='#part'>anchor</a><h2 id='part'>Part</h2>"
                          "<a id='other' href='qnv-preview://app/other.html'>other</a>"),
              {}, std::nullopt, std::nullopt);
  ASSERT_TRUE(run_until([&] { return controller.applied > 0; }));

  // A web link opens outside only on the reader's own click (the end-to-end run clicks one
  // for real); a click a script makes, or a script navigation, opens nothing.
  eval(view.web_view(), "document.getElementById('web').click(); return true;");
  eval(view.web_view(), "location.href = 'https://example.org/scripted'; return true;");
  eval(view.web_view(), "document.getElementById('other').click(); return true;");
  // The anchor goes last on purpose. Had one of the earlier attempts replaced the page, this
  // element would be gone and the URL could not become index.html#part, so the wait below covers
  // them too.
  eval(view.web_view(), "document.getElementById('anchor').click(); return true;");
  ASSERT_TRUE(run_until([&] { return view.current_url().value_or("").ends_with("#part"); }));
  EXPECT_EQ(view.current_url(), "qnv-preview://app/index.html#part");
  EXPECT_TRUE(opened.empty());

  // A refused window.open returns null to the script, so true here means the page got no new
  // window to work with.
  auto popup = eval(view.web_view(), "return window.open('https://example.org/popup') === null;");
  ASSERT_TRUE(popup);
  EXPECT_EQ(*popup, true);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(controller.did_load, 1);  // still the first page
}

// The page's policy cannot stop a meta refresh; the host refuses the navigation it did not start.
TEST(webview_navigation, a_meta_refresh_handed_to_the_page_goes_nowhere) {
  auto env = environment(stand_in_root());
  FakeController controller;
  PreviewWebView view(env, controller);
  std::vector<std::string> opened;
  view.coordinator().open_externally = [&](const std::string& url) { opened.push_back(url); };
  view.update(std::string("<p>x</p>"), {}, std::nullopt, std::nullopt);
  ASSERT_TRUE(run_until([&] { return controller.applied > 0; }));
  // Covers a web address, another page of the preview's own scheme and a data URL. Each is tried
  // twice, as an element built by script and as markup the parser turns into one, because a
  // refresh can enter the page either way.
  for (const char* target :
       {"https://example.org/meta", "qnv-preview://app/other.html", "data:text/html,x"}) {
    const std::string script =
        std::string(
            "const m = document.createElement('meta'); m.httpEquiv = 'refresh';"
            " m.content = '0;url=") +
        target +
        "'; document.body.appendChild(m);"
        " document.body.insertAdjacentHTML('beforeend', '<meta http-equiv=refresh content=\"0;url=" +
        target + "\">'); return true;";
    eval(view.web_view(), script);
  }
  // The condition never holds, so this runs the main loop for the full 1.5 seconds. Something that
  // must not happen can only be checked after it has had time to happen.
  run_until([] { return false; }, 1.5);
  EXPECT_EQ(view.current_url(), "qnv-preview://app/index.html");
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(controller.did_load, 1);
}

TEST(webview_bridge, the_page_world_cannot_reach_the_handler_and_document_scripts_post_nothing) {
  auto env = environment(stand_in_root());
  FakeController controller;
  PreviewWebView view(env, controller);
  // Two ways for document HTML to run code: an inline script, and an error handler on an image
  // that cannot load. Each would post its own id, so a leak would show which one got through.
  view.update(
      std::string(
          "<p>x</p><script>window.postMessage({qnvMessage: {type: 'section', id: 'inline'}}, '*')</script>"
          "<img src='nothing.png' onerror=\"window.postMessage({qnvMessage: {type: 'section', id: 'onerror'}}, '*')\">"),
      {}, std::nullopt, std::nullopt);
  ASSERT_TRUE(run_until([&] { return controller.applied > 0; }));
  // The optional chaining gives "undefined" whether `webkit`, its handlers or this one handler is
  // absent, so the script does not throw in any of these cases.
  auto handler = eval(view.web_view(), "return typeof (window.webkit?.messageHandlers?.qnv);");
  ASSERT_TRUE(handler);
  EXPECT_EQ(*handler, "undefined");
  post_sentinel(view, controller);
  EXPECT_EQ(section_ids(controller), std::vector<std::string>{"sentinel"});
}

TEST(webview_bridge, a_frames_messages_never_arrive) {
  // A page root whose policy lets a frame load, so the frame can try.
  char name[] = "/tmp/qnv-framed-XXXXXX";
  // mkdtemp fills in the X characters in place, which is why `name` is a writable array and not a
  // pointer to a literal.
  ASSERT_NE(mkdtemp(name), nullptr);
  const fs::path root = name;
  // The framed page takes the name index.html because that is the page the view loads from its
  // root.
  fs::copy_file(stand_in_root() + "framed.html", root / "index.html");
  for (const char* f : {"stand-in.js", "framed.js"}) fs::copy_file(stand_in_root() + f, root / f);
  auto env = environment(root.string());
  FakeController controller;
  PreviewWebView view(env, controller);
  // Set before load_page, so that the page is served with a policy that allows frames from its own
  // origin.
  view.handler().config().content_security_policy =
      "default-src 'self'; script-src 'self'; frame-src 'self'";
  view.load_page();
  ASSERT_TRUE(run_until([&] { return controller.did_load > 0; }));
  // Polls up to 200 times 25 ms, about 5 seconds. Without proof that the frame ran, the list of
  // ids checked below could be clean merely because the frame never loaded.
  auto ran = eval(
      view.web_view(),
      "for (let i = 0; i < 200 && !window.qnvFrameRan; i++) await new Promise((r) => setTimeout(r, 25));"
      "return !!window.qnvFrameRan;");
  ASSERT_TRUE(ran);
  EXPECT_EQ(*ran, true);  // the frame did load and post
  post_sentinel(view, controller);
  EXPECT_EQ(section_ids(controller), std::vector<std::string>{"sentinel"});
  fs::remove_all(root);
}

TEST(webview_bridge, another_schemes_page_is_ignored) {
  Harness& h = Harness::get();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_message_bridge(content);
  std::vector<std::string> got;
  MessageBridge bridge(content, [&](const std::string& json) { got.push_back(json); });
  // g_object_new returns a floating reference for a widget. Sinking it makes the test the owner,
  // which the g_object_unref at the end balances.
  auto* web = WEBKIT_WEB_VIEW(
      g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", h.context.context(),
                                     "user-content-manager", content, nullptr)));
  bool finished = false;
  g_signal_connect(web, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer done) {
                     if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                   }),
                   &finished);
  // The HTML is given directly and the address serves as its base URL, so the page has a foreign
  // origin without anything being fetched for it.
  webkit_web_view_load_html(web, "<p>other</p>", "https://example.org/");
  ASSERT_TRUE(run_until([&] { return finished; }));
  eval(web,
       "window.postMessage({qnvMessage: {type: 'section', id: 'elsewhere'}}, '*');"
       "await new Promise((r) => setTimeout(r, 200)); return true;");
  run_until([] { return false; }, 0.3);
  EXPECT_TRUE(got.empty());
  // The handler holds the address of the local `finished`, so it is disconnected before that
  // variable goes out of scope.
  g_signal_handlers_disconnect_by_data(web, &finished);
  g_object_unref(web);
  g_object_unref(content);
}

TEST(webview_warm, two_takes_in_one_turn_give_one_view_and_one_new_warm_view) {
  auto env = environment(stand_in_root());
  int made = 0;
  // Counts the views made. The warm store and the PreviewWebView below share this function, so the
  // count would also reveal a view built where one should have been reused.
  MakeWebView make = [&](const std::shared_ptr<PreviewSchemeHandler>& handler) {
    ++made;
    WebKitWebView* v = preview_web_configuration::make(env.context, handler);
    preview_web_configuration::prepare(v);
    return v;
  };
  WarmWebViews warm(env, make);
  warm.prepare();
  // A second prepare while the first view is still loading must not start another, so the count
  // stays at 1.
  warm.prepare();
  EXPECT_EQ(made, 1);
  EXPECT_FALSE(warm.take());  // still loading: nothing, and the loading view stays
  EXPECT_TRUE(warm.view());
  ASSERT_TRUE(run_until([&] { return warm.is_ready(); }));
  // No main loop turn lies between the two takes. The first gets the ready view; the second gets
  // nothing, since a replacement could not have loaded yet.
  auto first = warm.take();
  auto second = warm.take();
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  // The replacement may be made in a later turn of the main loop, hence the wait. The exact check
  // after it shows that two takes asked for one new view, not two.
  run_until([&] { return made == 2; }, 5);
  EXPECT_EQ(made, 2);
  ASSERT_TRUE(run_until([&] { return warm.is_ready(); }));

  // An adopted view whose window cannot answer is told it is inactive.
  FakeController controller;
  // The warm view is ready at this point, so the constructor adopts it and the callback is told
  // so.
  PreviewWebView view(env, controller, &warm, make,
                      [](WebKitWebView*, PreviewCoordinator& c, bool adopted) {
                        EXPECT_TRUE(adopted);
                        c.active_state = [] { return std::optional<bool>(); };
                      });
  EXPECT_TRUE(view.adopted());
  // The page had loaded before this controller existed. The count is already 1 with no wait, so
  // adoption itself has to report the load.
  EXPECT_EQ(controller.did_load, 1);
  view.update(std::string("<p>warm</p>"), {}, std::nullopt, std::nullopt);
  ASSERT_TRUE(run_until([&] { return controller.applied > 0; }));
  const page_bridge::PageValue calls = stand_in_calls(view.web_view());
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0]["name"], "setActive");
  EXPECT_EQ(calls[0]["args"][0], false);
  EXPECT_EQ(controller.fronts, 0);
}

TEST(webview_warm,
     an_adopted_view_reads_its_documents_files_and_a_crash_restarts_only_the_warm_view) {
  // The warm view is made before its document is known: no folders, no extensions.
  auto warm_env = environment(stand_in_root());
  warm_env.extensions = {};
  WarmWebViews warm(warm_env);
  warm.prepare();
  ASSERT_TRUE(run_until([&] { return warm.is_ready(); }));

  auto env = environment(stand_in_root());
  env.granted_folders = [] { return std::vector<files::Url>{files::Url::directory("/granted")}; };
  FakeController controller;
  PreviewWebView shown(env, controller, &warm);
  ASSERT_TRUE(shown.adopted());
  // The configuration now answers with the document's folders and extensions, although the view
  // was loaded with neither. The handler therefore has to take them over on adoption.
  EXPECT_EQ(shown.handler().config().granted_folders(),
            std::vector<files::Url>{files::Url::directory("/granted")});
  EXPECT_EQ(shown.handler().config().extensions.data, env.extensions.data);

  // The next warm view loads; its web process ends: it starts over alone, the shown page stays.
  ASSERT_TRUE(run_until([&] { return warm.is_ready(); }));
  // Kept only to compare addresses: the wait below ends when a different view has taken this one's
  // place and is ready.
  WebKitWebView* before = warm.view();
  webkit_web_view_terminate_web_process(before);
  ASSERT_TRUE(run_until([&] { return warm.view() && warm.view() != before && warm.is_ready(); }));
  auto text = eval(shown.web_view(), "return 'still here';");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "still here");
  // The shown view's controller hears nothing of the crash, since the process that ended belonged
  // to the warm view.
  EXPECT_TRUE(controller.crash_times.empty());
}

TEST(webview_crash, a_terminated_web_process_reloads_without_marks_then_stops) {
  auto env = environment(stand_in_root());
  FakeController controller;
  // Scripts one answer, a reload, for the first crash. The second crash goes beyond the script,
  // and the test expects no further load from it.
  controller.crash_script = {CrashAction::reload};
  PreviewWebView view(env, controller);
  view.update(std::string("<p>marked</p>"),
              {core_api::BlockChange{core_api::BlockChangeKind::added, 1, 1}}, std::nullopt,
              std::nullopt);
  ASSERT_TRUE(run_until([&] { return controller.applied == 1; }));
  webkit_web_view_terminate_web_process(view.web_view());
  // No update is made after the crash, so the second apply must come from content the host kept.
  ASSERT_TRUE(run_until([&] { return controller.applied == 2; }, 30));
  const page_bridge::PageValue calls = stand_in_calls(view.web_view());
  ASSERT_TRUE(calls.is_array());
  EXPECT_EQ(calls.back()["name"], "apply");
  EXPECT_EQ(calls.back()["args"][0], "<p>marked</p>");
  // The third argument held one added block the first time and is an empty array after the reload:
  // the text returns, its change marks do not.
  EXPECT_EQ(calls.back()["args"][2], page_bridge::PageValue::array());
  webkit_web_view_terminate_web_process(view.web_view());
  ASSERT_TRUE(run_until([&] { return controller.crash_times.size() == 2; }));
  // Gives an unwanted reload a full second to show itself. Two loads, the first and the one after
  // the first crash, are the expected total.
  run_until([] { return false; }, 1);
  EXPECT_EQ(controller.did_load, 2);  // stopped: not loaded again
  EXPECT_FALSE(controller.loaded);
}

}  // namespace
}  // namespace quarnel::app::webkit::testing

#include "quarnel/app/page_image_plan.hpp"
#include "quarnel/app/page_method.hpp"

namespace quarnel::app::webkit::testing {
namespace {

TEST(webview_real_page, every_page_function_exists_and_answers_in_its_shape) {
  auto env = environment(real_page_root());
  FakeController controller;
  PreviewWebView view(env, controller);
  view.update(
      std::string(
          "<h1 id=\"intro\" data-sourcepos=\"1:1-1:14\">Introduction</h1>"
          "<p data-sourcepos=\"3:1-3:30\">Some text to find, and more text.</p>"
          "<h2 id=\"next\" data-sourcepos=\"5:1-5:7\">Next</h2><p data-sourcepos=\"7:1-7:4\">End.</p>"),
      {}, std::nullopt, std::nullopt);
  ASSERT_TRUE(run_until([&] { return controller.applied > 0; }, 30));

  page_bridge::PageValue names = page_bridge::PageValue::array();
  for (page_bridge::PageMethod m : page_bridge::all_page_methods())
    names.push_back(std::string(name(m)));
  // Adding or removing a page method changes this count, so it has to be updated together with the
  // list.
  ASSERT_EQ(names.size(), 56u);
  // The dumped array is valid JavaScript and goes into the script as a literal. The page returns
  // the names that are not functions, so an empty array means that all exist, and a failure lists
  // the missing ones.
  auto missing = eval(view.web_view(),
                      "const names = " + names.dump() +
                          "; return names.filter((n) => typeof quarnelView[n] !== 'function');");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, page_bridge::PageValue::array());

  // Turns the callback form into a blocking one by driving the main loop. The outer optional stays
  // empty if no answer comes in time.
  auto call = [&](page_bridge::PageCall c) {
    std::optional<page_bridge::PageResult> got;
    view.page().run(c, [&](page_bridge::PageResult r) { got = std::move(r); });
    run_until([&] { return got.has_value(); });
    return got;
  };
  auto found = call(page_bridge::PageCall(
      page_bridge::PageMethod::find,
      {{"query", page_bridge::PageValue("text")}, {"options", page_bridge::PageValue::object()}}));
  // Checks three layers in turn: an answer came, the result it brought tests true, and that result
  // carries a value. Only then is the triple dereference below valid.
  ASSERT_TRUE(found && *found && **found);
  for (const char* key : {"count", "current"})
    EXPECT_TRUE((***found).contains(key)) << key << (***found).dump();
  // The paragraph "Some text to find, and more text." has the word twice, and "Next" does not
  // contain it.
  EXPECT_EQ((***found)["count"], 2);
  auto position = call(page_bridge::PageCall(page_bridge::PageMethod::reading_position));
  ASSERT_TRUE(position && *position && **position);
  EXPECT_TRUE((***position).contains("line")) << (***position).dump();
  auto region = call(page_bridge::PageCall(page_bridge::PageMethod::begin_snapshot,
                                           {{"section", page_bridge::PageValue("next")}}));
  ASSERT_TRUE(region && *region && **region);
  EXPECT_TRUE(SnapshotRegion::from(***region)) << (***region).dump();
  // Hands back the token that begin_snapshot gave, so the snapshot opened above is closed again.
  call(page_bridge::PageCall(page_bridge::PageMethod::end_snapshot,
                             {{"token", (***region).value("token", page_bridge::PageValue(0))}}));
}

}  // namespace
}  // namespace quarnel::app::webkit::testing

namespace quarnel::app::webkit::testing {
namespace {

// What the real page posts reaches the controller through the bridge, decoded.
TEST(webview_real_page, its_messages_arrive_through_the_bridge) {
  auto env = environment(real_page_root());
  FakeController controller;
  PreviewWebView view(env, controller);
  view.update(
      std::string(
          "<h1 id=\"intro\" data-sourcepos=\"1:1-1:14\">Introduction</h1>"
          "<p data-sourcepos=\"3:1-3:40\"><a href=\"other.md#usage\">other</a> and "
          "<a href=\"#next\">next</a></p>"
          "<h2 id=\"next\" data-sourcepos=\"5:1-5:7\">Next</h2><p data-sourcepos=\"7:1-7:4\">End.</p>"),
      {}, std::nullopt, std::nullopt);
  ASSERT_TRUE(run_until([&] { return controller.applied > 0; }, 30));
  // Searches the whole list on every check, so it does not matter whether other messages arrive
  // before or after the wanted one. It gives up after 20 seconds and returns false.
  const auto arrived = [&](auto pick) {
    return run_until(
        [&] {
          for (const auto& m : controller.messages)
            if (pick(m)) return true;
          return false;
        },
        20);
  };
  // A link to another file keeps its full href, fragment included. The one below, inside the page,
  // arrives as the bare id: "#next" becomes "next".
  eval(view.web_view(),
       "document.querySelector('a[href=\"other.md#usage\"]').click(); return true;");
  EXPECT_TRUE(arrived([](const page_bridge::PageMessage& m) {
    auto* l = std::get_if<page_bridge::page_message::LocalLink>(&m);
    return l && l->href == "other.md#usage";
  }));
  eval(view.web_view(), "document.querySelector('a[href=\"#next\"]').click(); return true;");
  EXPECT_TRUE(arrived([](const page_bridge::PageMessage& m) {
    auto* l = std::get_if<page_bridge::page_message::InternalLink>(&m);
    return l && l->id == "next";
  }));
}

}  // namespace
}  // namespace quarnel::app::webkit::testing

/*
 * Runs text commands from the end-to-end test against the application's reader and answers each
 * with a JSON string. read_aloud_call guards call, which hooks the reader's highlight callbacks on
 * first use, carries out the command and then reports the reader's state, its timing or an error
 * object. Callbacks and commands write to one process-wide Log, so what is heard between two calls
 * shows up in a later answer. The commands that start reading reset a clock first, and a timer on
 * the main loop measures stalls until the first word.
 */
#include "test_read_aloud.hpp"

#include <algorithm>
#include <vector>

#include <glib.h>

#include <nlohmann/json.hpp>

#include "quarnel/app/document_session.hpp"
#include "quarnel/app/document_window.hpp"
#include "quarnel/app/folder_window.hpp"
#include "quarnel/app/page_menu.hpp"
#include "quarnel/app/read_aloud.hpp"
#include "quarnel/app/studio_application.hpp"
#include "studio_folder_windows.hpp"

namespace quarnel::app::studio {

namespace {

// The lists start as empty arrays, not default JSON values, so an untouched one is reported as []
// and not null.
struct Log {
  bool installed = false;
  nlohmann::json segments = nlohmann::json::array();
  nlohmann::json words = nlohmann::json::array();
  nlohmann::json words_in = nlohmann::json::array();      // [word, the segment spoken]
  nlohmann::json spoken_notes = nlohmann::json::array();  // what each note or mark came to
  nlohmann::json listened = nlohmann::json::array();      // what each "listen" came to
  // For the benchmark: when the last start was asked for and when its first word was heard,
  // on GLib's monotonic clock, and the longest the main loop went without a turn meanwhile.
  gint64 started_us = 0;
  // Zero means no word has been heard since the last start; the word hook and the watchdog both
  // test for that.
  gint64 first_word_us = 0;
  gint64 last_tick_us = 0;
  gint64 max_stall_us = 0;
  // GLib source id of the running timer, zero when there is none.
  guint watchdog = 0;
};

Log& log() {
  static Log l;
  return l;
}

// A start asked for: the clock runs until its first word, the watchdog ticks meanwhile.
void time_start() {
  Log& l = log();
  // The last tick starts at the same instant as the clock, so work that blocks the loop straight
  // after the start counts as a stall: if it takes 40 ms, the first tick records about 40000.
  l.started_us = l.last_tick_us = g_get_monotonic_time();
  l.first_word_us = 0;
  l.max_stall_us = 0;
  // A second start before the first word replaces the old timer, so two never tick at once.
  if (l.watchdog) g_source_remove(l.watchdog);
  l.watchdog = g_timeout_add(
      2,
      +[](gpointer) -> gboolean {
        Log& w = log();
        const gint64 now = g_get_monotonic_time();
        // Measured before the stop check, so the gap in which the first word arrived still counts.
        // With a 2 ms timer, even an idle loop shows about 2000 here.
        w.max_stall_us = std::max(w.max_stall_us, now - w.last_tick_us);
        w.last_tick_us = now;
        if (w.first_word_us) {
          // Returning G_SOURCE_REMOVE destroys the source, so the id is cleared to keep time_start
          // from removing it again.
          w.watchdog = 0;
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      nullptr);
}

// Times are in microseconds: startedAt 5000000 and firstWordAt 5180000 mean 180 ms to the first
// word. scriptBytes is an estimate that counts string capacity, not length.
nlohmann::json timing(readaloud::ReadAloud& r) {
  const Log& l = log();
  std::size_t bytes = 0;
  for (const auto& s : r.segments()) bytes += sizeof(s) + s.text.capacity() + s.kind.capacity();
  return {{"startedAt", l.started_us},           {"firstWordAt", l.first_word_us},
          {"maxStallUs", l.max_stall_us},        {"scriptBytes", bytes},
          {"segmentCount", r.segments().size()}, {"active", r.is_active()}};
}

// The order defines the test's window index: document windows first, then folder windows with a
// selected detail. With two document windows, a folder window with no selection and one with,
// index 2 is the last of these.
std::vector<gtk::DocumentDetail*> all_details(StudioApplication& app) {
  std::vector<gtk::DocumentDetail*> out;
  for (gtk::DocumentWindow* w : app.windows()) out.push_back(&w->detail());
  if (StudioFolderWindows* folders = app.folder_windows())
    for (gtk::FolderWindow* w : folders->toplevels())
      if (gtk::DocumentDetail* d = w->selected_detail()) out.push_back(d);
  return out;
}

nlohmann::json state(readaloud::ReadAloud& r, gtk::DocumentDetail* detail) {
  nlohmann::json segments = nlohmann::json::array();
  for (const auto& s : r.segments())
    segments.push_back({{"kind", s.kind}, {"text", s.text}, {"start", s.start_line}});
  const auto current = r.current_segment();
  const auto section = r.section_title();
  return {
      {"active", r.is_active()},
      {"starting", r.is_starting()},
      {"paused", r.is_paused()},
      {"index", r.index()},
      {"rate", r.rate()},
      {"current", current ? nlohmann::json(current->text) : nlohmann::json(nullptr)},
      {"section", section ? nlohmann::json(*section) : nlohmann::json(nullptr)},
      {"document", r.session() && r.session()->file_url() ? r.session()->file_url()->path() : ""},
      {"segments", segments},
      {"highlighted", log().segments},
      {"words", log().words},
      {"wordsIn", log().words_in},
      {"spokenNotes", log().spoken_notes},
      {"listened", log().listened},
      {"remembered",
       [&]() -> nlohmann::json {
         // Null stands both for no window at the index and for no remembered line.
         if (!detail) return nullptr;
         const auto line = r.remembered_line(files::Url::file(detail->path()));
         return line ? nlohmann::json(*line) : nlohmann::json(nullptr);
       }()},
  };
}

}  // namespace

namespace {
std::string call(StudioApplication& app, unsigned index, const std::string& command);
}  // namespace

std::string read_aloud_call(StudioApplication& app, unsigned index, const std::string& command) {
  // A number the test got wrong answers an error; nothing escapes into the D-Bus callback.
  try {
    return call(app, index, command);
  } catch (const std::exception&) {
    // Any standard exception ends here, for instance std::stod given "rate:fast".
    return nlohmann::json{{"error", "bad argument"}}.dump();
  }
}

namespace {
std::string call(StudioApplication& app, unsigned index, const std::string& command) {
  readaloud::ReadAloud* r = app.read_aloud();
  if (!r) return nlohmann::json{{"error", "no reader"}}.dump();
  Log& l = log();
  if (!l.installed) {
    l.installed = true;
    r->on_highlight_segment = [](const readaloud::SpeechSegment& s) {
      log().segments.push_back(s.text);
    };
    r->on_highlight_word = [r](const std::string& w) {
      // Words heard before any timed start leave the clock alone, and only the first word after a
      // start sets it.
      if (log().started_us && !log().first_word_us) log().first_word_us = g_get_monotonic_time();
      log().words.push_back(w);
      const auto current = r->current_segment();
      log().words_in.push_back({w, current ? current->text : std::string()});
    };
  }
  const auto details = all_details(app);
  // An index past the end is not an error yet: only "menu:" and "from:" need a window, and the
  // rest work without one.
  gtk::DocumentDetail* detail = index < details.size() ? details[index] : nullptr;
  // Gives what follows the prefix, or nothing if the command lacks it. "note:" alone yields an
  // empty string, which still selects its branch.
  auto arg = [&](std::string_view prefix) -> std::optional<std::string> {
    if (!command.starts_with(prefix)) return std::nullopt;
    return command.substr(prefix.size());
  };
  // Captures nothing and goes through log(), so it stays valid if the reader calls it after this
  // call has returned.
  auto noted = [](readaloud::SpokenNoteOutcome o) {
    using K = readaloud::SpokenNoteOutcome::Kind;
    const char* kind = o.kind == K::added                ? "added"
                       : o.kind == K::marked             ? "marked"
                       : o.kind == K::nothing_being_read ? "nothingBeingRead"
                                                         : "cannotSave";
    log().spoken_notes.push_back({{"outcome", kind}, {"section", o.section}});
  };
  if (command == "clear") {
    // Only the lists are emptied; the hooks and the timing figures stay.
    l.segments = nlohmann::json::array();
    l.words = nlohmann::json::array();
    l.words_in = nlohmann::json::array();
    l.spoken_notes = nlohmann::json::array();
    l.listened = nlohmann::json::array();
  } else if (auto dictation = arg("note:")) {
    r->add_spoken_note(*dictation, noted);
  } else if (command == "mark") {
    r->mark(noted);
  } else if (command == "listen") {
    const auto outcome =
        r->listen_again([&app](const files::Url& file) { return app.open_for_listening(file); });
    l.listened.push_back(outcome == readaloud::ListenOutcome::playing ? "playing"
                                                                      : "nothingToRead");
  } else if (command == "pause") {
    r->pause();
  } else if (command == "toggle") {
    r->toggle_pause();
  } else if (command == "next") {
    r->skip(1);
  } else if (command == "previous") {
    r->previous_paragraph();
  } else if (command == "stop") {
    r->stop();
  } else if (auto v = arg("section:")) {
    r->skip_section(std::stoll(*v));
  } else if (auto rate = arg("rate:")) {
    r->set_rate(std::stod(*rate));
  } else if (auto item_name = arg("menu:")) {
    if (!detail) return nlohmann::json{{"error", "no such window"}}.dump();
    const auto item = *item_name == "stop_reading" ? page_bridge::PageMenuItem::stop_reading
                                                   : page_bridge::PageMenuItem::read_document;
    // Must come before perform, so that the work done inside it falls within the measured time.
    if (item == page_bridge::PageMenuItem::read_document) time_start();
    detail->controller().perform(item, page_bridge::PageMenuTarget{}, *r);
  } else if (auto line = arg("from:")) {
    if (!detail) return nlohmann::json{{"error", "no such window"}}.dump();
    // The line number is parsed before the clock is reset, so a bad one leaves the earlier timing
    // intact.
    const page_bridge::PageValue block{
        {"quote", ""}, {"startLine", std::stoll(*line)}, {"kind", "block"}};
    time_start();
    detail->controller().perform(page_bridge::PageMenuItem::read_from_here,
                                 page_bridge::PageMenuTarget::from({{"block", block}}, 1), *r);
  } else if (command == "timing") {
    return timing(*r).dump();
  } else if (command != "state") {
    // "state" needs no branch of its own, as it falls through to the common answer below.
    return nlohmann::json{{"error", "unknown command"}}.dump();
  }
  // Invalid UTF-8 in spoken text is replaced; the default handler would throw, and the test would
  // see "bad argument".
  return state(*r, detail).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

}  // namespace quarnel::app::studio

/*
 * Carries out the actions that concern reading aloud: starting, pausing, moving about, changing
 * speed, telling what is being read and taking notes. perform_listen_action picks a branch by name
 * and drives the ReadAloud it is given, while ListenHost supplies the hooks for opening and
 * showing a document and for copying text. An empty reply means there is nothing to say. Notes and
 * marks are answered from a callback, the other actions before the function returns.
 */
#include "quarnel/app/listen_intents.hpp"

#include <array>
#include <filesystem>

#include "quarnel/app/document_session.hpp"
#include "quarnel/app/read_aloud_settings.hpp"

namespace quarnel::app::intents {
namespace {

// These are the action table's rows whose sixth field is false, so a new listening action needs an
// entry here as well as a row there. It also needs a branch in perform_listen_action: a listed
// name without one would get an empty reply during reading, and nothing would happen.
constexpr std::array<std::string_view, 13> kListenActions = {"listen",
                                                             "resume-listening",
                                                             "pause-listening",
                                                             "next-section",
                                                             "previous-section",
                                                             "next-paragraph",
                                                             "previous-paragraph",
                                                             "change-reading-speed",
                                                             "what-am-i-listening-to",
                                                             "read-document",
                                                             "read-newest",
                                                             "add-note",
                                                             "mark"};

// The reply of reading a document, and bringing it on screen when it is read.
void read(const files::Url& file, readaloud::ReadAloud& reader, const ListenHost& host,
          const ReplyOnce& reply) {
  // The document is shown only once it is playing, so a failed start leaves the screen as it was.
  if (reader.listen_to(file, host.open) != readaloud::ListenOutcome::playing) {
    reply("That document can't be read right now.");
    return;
  }
  if (host.show) host.show(file);
  reply("");
}

}  // namespace

bool is_listen_action(std::string_view name) {
  for (auto a : kListenActions)
    if (a == name) return true;
  return false;
}

void perform_listen_action(const Invocation& invocation, readaloud::ReadAloud& reader,
                           core_api::CoreApi& core, DocumentCatalog* catalog,
                           const ListenHost& host, ReplyOnce reply) {
  const std::string_view name = invocation.action->name;
  if (name == "listen" || name == "resume-listening") {
    // listen and resume-listening do the same thing; what matters is whether something is playing
    // afterwards.
    const bool played = reader.listen_again(host.open) == readaloud::ListenOutcome::playing;
    reply(played ? std::string() : std::string(kOpenDocumentFirst));
  } else if (name == "change-reading-speed") {
    // The stored speed changes whether or not anything is being read.
    const double step =
        invocation.argument == "slower" ? -readaloud::rules::kStep : readaloud::rules::kStep;
    reader.set_rate(reader.rate() + step);
    // The rate is read back after set_rate, so the reply names the speed the reader now reports,
    // not the sum that was asked for.
    reply(readaloud::rules::label(reader.rate()));
  } else if (name == "what-am-i-listening-to") {
    const auto& session = reader.session();
    // The session is tested before its file_url, and both before the path is used below; a session
    // without a file counts as nothing playing.
    if (!reader.is_active() || !session || !session->file_url()) {
      reply(std::string(kNothingPlaying));
      return;
    }
    // stem() drops the folders and the last extension, so "/notes/Plan.md" goes to spoken_title as
    // "Plan".
    const std::string title =
        core.spoken_title(std::filesystem::path(session->file_url()->path()).stem().string());
    const auto section = reader.section_title();
    // With the title "Plan" and the section "Budget" this gives "Plan, at Budget.", and without a
    // section "Plan."
    reply(section ? title + ", at " + *section + "." : title + ".");
  } else if (name == "read-document") {
    // A null catalog is answered like a document that isn't listed.
    const auto entry = catalog ? catalog->entry(invocation.argument) : std::nullopt;
    if (!entry) {
      reply("That document isn't there any more.");
      return;
    }
    // The path comes from the catalog entry, not from the argument as it was typed.
    read(files::Url::file(entry->id), reader, host, reply);
  } else if (name == "read-newest") {
    const auto entry = catalog ? catalog->newest() : std::nullopt;
    if (!entry) {
      reply(std::string(kNothingNewInFolders));
      return;
    }
    read(files::Url::file(entry->id), reader, host, reply);
  } else if (name == "add-note" || name == "mark") {
    const bool marking = name == "mark";
    // Everything is captured by value, because the callback may run after this function has
    // returned and the invocation and host references may no longer be valid. If it is dropped
    // without being called, the last copy of reply still sends an empty answer.
    auto done = [reply, marking, text = invocation.argument,
                 copy = host.copy](readaloud::SpokenNoteOutcome outcome) {
      using K = readaloud::SpokenNoteOutcome::Kind;
      switch (outcome.kind) {
        case K::added:
          reply("Added a note to " + outcome.section + ".");
          return;
        case K::marked:
          reply("Marked.");
          return;
        case K::nothing_being_read:
          reply(std::string(kNothingBeingRead));
          return;
        case K::cannot_save:
          // A mark carries no dictated text, so there is nothing to put on the clipboard.
          if (marking) {
            reply(std::string(kCannotMark));
            return;
          }
          // The dictation is not lost: it waits on the clipboard.
          if (!text.empty() && copy) copy(text);
          reply(std::string(kCannotTakeNotes));
          return;
      }
      // Reached only by a kind that has no case above, which still gets an answer.
      reply("");
    };
    if (marking)
      reader.mark(std::move(done));
    else
      reader.add_spoken_note(invocation.argument, std::move(done));
  } else if (!reader.is_active()) {
    // The actions left at this point act on a reading in progress, so without one they say so and
    // change nothing.
    reply(std::string(kNothingPlaying));
  } else {
    if (name == "pause-listening")
      reader.pause();
    else if (name == "next-section")
      reader.skip_section(1);
    else if (name == "previous-section")
      reader.skip_section(-1);
    else if (name == "next-paragraph")
      reader.skip(1);
    else if (name == "previous-paragraph")
      reader.previous_paragraph();
    reply("");
  }
}

}  // namespace quarnel::app::intents

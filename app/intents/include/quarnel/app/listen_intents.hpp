#pragma once
// The actions on reading aloud: listening to the last, a named or the newest document,
// pausing, skipping, the speed, what is being read, and a spoken note or a mark on the
// passage being spoken. Each answers with one short reply; an empty one says nothing.

#include <functional>
#include <string>
#include <string_view>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/document_catalog.hpp"
#include "quarnel/app/front_intents.hpp"
#include "quarnel/app/intent_actions.hpp"
#include "quarnel/app/read_aloud.hpp"

namespace quarnel::app::intents {

// Where reading aloud meets the desktop.
struct ListenHost {
  // Opens a document no window shows, only for listening.
  readaloud::ReadAloud::OpenForListening open;
  // Brings a document being read on screen.
  std::function<void(const files::Url& file)> show;
  // Puts a dictated note that could not be saved on the clipboard.
  std::function<void(const std::string& text)> copy;
};

inline constexpr std::string_view kNothingPlaying = "Nothing is being read aloud.";
inline constexpr std::string_view kNothingBeingRead = "Nothing is being read in Quarnel Studio.";
inline constexpr std::string_view kCannotTakeNotes =
    "This document can't take notes here, so your note is on the clipboard.";
// A mark has no text to keep, so it only says why.
inline constexpr std::string_view kCannotMark = "This document can't take notes here.";

bool is_listen_action(std::string_view name);

// Runs one of the listening, reading and note actions.
void perform_listen_action(const Invocation& invocation, readaloud::ReadAloud& reader,
                           core_api::CoreApi& core, DocumentCatalog* catalog,
                           const ListenHost& host, ReplyOnce reply);

}  // namespace quarnel::app::intents

#pragma once
// How a write of a document's review notes can fail, with the text shown to the reader.

#include <string>

namespace quarnel::app::model {

struct NotesWriteFailure {
  enum class Kind {
    needs_access,  // the sidecar's folder is not among the granted folders
    failed,
    cancelled,
    unavailable,   // the document can have no notes file
    needs_update,  // the sidecar was written by a newer version
  };
  Kind kind = Kind::failed;
  std::string message;  // the refusing or failing error's text, for needs_access and failed

  std::string description() const {
    switch (kind) {
      case Kind::needs_access:
      case Kind::failed:
        return message;
      case Kind::cancelled:
        return "The notes were not saved.";
      case Kind::unavailable:
        return "Notes can't be saved for this document.";
      case Kind::needs_update:
        return "These notes were saved by a newer version of Quarnel Studio.";
    }
    return message;
  }
  friend bool operator==(const NotesWriteFailure&, const NotesWriteFailure&) = default;
};

// Refusing to change a note that came from a mirrored repository's own sidecar.
inline constexpr const char* kRepositoryNoteReadOnly =
    "This note is from the repository, so it can't be changed here.";

// What changing a note can report: a read-only repository note, or a failed write.
struct NoteChangeError {
  bool repository_read_only = false;
  NotesWriteFailure failure;
  std::string description() const {
    return repository_read_only ? kRepositoryNoteReadOnly : failure.description();
  }
  friend bool operator==(const NoteChangeError&, const NoteChangeError&) = default;
};

// A change asked for from the notes sidebar or a command.
struct NoteChange {
  enum class Kind { accept, reopen, remove };
  Kind kind = Kind::accept;
  std::string id;
  std::string note;  // the new note text, for reopen
};

}  // namespace quarnel::app::model

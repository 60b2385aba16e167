#pragma once
// The review notes of a sent copy's documents: on a refresh the notes of the copy and of
// the origin are merged and written to both sides, each side written only while it still
// holds what the merge read; the first send copies the origin's sidecar as it is.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/review/model.hpp"
#include "quarnel/sent/error.hpp"

namespace quarnel::sent {

// The origin's sidecar as seen from the sent folder.
struct OriginSidecar {
  enum class State : std::uint8_t { None, Unusable, Found };
  State state = State::None;
  std::filesystem::path canonical;  // Found
  bool link = false;                // Found: the sidecar path itself is a link
};

// Unusable when the sidecar cannot be examined, resolves outside `root` or to a name that
// is not a sidecar's.
OriginSidecar sidecar_at(const std::filesystem::path& root, const std::filesystem::path& document);

// The copy's sidecar place for the document at `rel` ("notes/guide.md" gives
// "notes/guide.review.md").
std::string sidecar_rel(std::string_view rel);

struct OriginRead {
  enum class State : std::uint8_t { None, Unusable, Bytes };
  State state = State::None;
  std::string bytes;
};

std::expected<OriginRead, SentError> read_original_sidecar(const std::filesystem::path& root,
                                                           const std::filesystem::path& document);
std::expected<std::optional<std::string>, SentError> read_copy_sidecar(
    const std::filesystem::path& copy_root, std::string_view sidecar_rel);
std::expected<review::Review, SentError> parse_sidecar(std::string_view bytes,
                                                       std::string_view label);

struct NotesPlan {
  std::optional<std::string> copy_text;  // absent: the copy's sidecar goes
  std::optional<review::Review> origin;  // present only when the origin's sidecar changes
  std::optional<std::string> copy_read;
  std::optional<std::string> origin_read;
  bool write_copy = false;
};

// Nothing when the origin's sidecar is unusable: that document's notes are not exchanged.
std::expected<std::optional<NotesPlan>, SentError> merge_notes(
    const std::filesystem::path& copy_root, const std::filesystem::path& sent_root,
    std::string_view rel, const std::filesystem::path& document);

// Replaces (or removes, for an empty review) the origin's sidecar while it still holds
// `expected`; answers whether it wrote.
std::expected<bool, SentError> write_notes(const std::filesystem::path& sent_root,
                                           const std::filesystem::path& document,
                                           const review::Review& review,
                                           const std::optional<std::string>& expected);

// The exchange of one document's notes on a refresh, starting from `first`; three attempts
// at most. Answers whether notes changed on either side.
std::expected<bool, SentError> exchange_notes(const std::filesystem::path& copy_root,
                                              const std::filesystem::path& sent_root,
                                              std::string_view rel,
                                              const std::filesystem::path& document,
                                              NotesPlan first);

// The origin's sidecar bytes the first send copies: UTF-8 that parses or is of a newer
// format; nothing otherwise.
std::optional<std::string> sidecar_to_send(const std::filesystem::path& sent_root,
                                           const std::filesystem::path& document);
// Writes them beside the copied document at `copied`.
std::expected<void, SentError> write_sent_sidecar(const std::filesystem::path& copied,
                                                  std::string_view bytes);

namespace detail {
// Called at each attempt of an exchange after its plan is made, before either side is
// read again: lets a test change a sidecar in between.
void set_exchange_hook(std::function<void()> hook);
}  // namespace detail

}  // namespace quarnel::sent

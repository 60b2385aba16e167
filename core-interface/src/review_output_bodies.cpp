// What a review turns into for others: the prompts for a coding agent, the texts shared with
// people, a reference to one passage, the ignore rule for sidecars, and the fixed name and
// rule of each note action.

#include <filesystem>
#include <string>
#include <utility>

#include "convert.hpp"
#include "ffi_bodies.hpp"
#include "quarnel/ffi/errors.hpp"
#include "quarnel/review/gitignore.hpp"
#include "quarnel/review/prompt.hpp"
#include "quarnel/review/share.hpp"
#include "quarnel/review/store.hpp"
#include "text_tools.hpp"

namespace quarnel::ffi::review {

namespace fs = std::filesystem;
namespace core = ::quarnel::review;

namespace {

// Turns a stored review into texts for others: prompts for a coding agent, messages and reports
// for people, and the wording that goes with each note action. Most calls load the review, turn a
// load error into the interface's error and pass the review to the core's prompt or share code.
// The ignore rule takes two steps: gitignore_suggestion names a repository root, and
// add_review_gitignore takes such a root and adds the rule.
Error review_error(const core::ReviewError& e) { return by_class(e, e.message()); }

// The unnamed namespace keeps this helper local, so it does not clash with one of the same name in
// another source of this namespace. Interface value 1 is core value 0.
core::Action action_of(NoteAction a) { return static_cast<core::Action>(static_cast<int>(a) - 1); }

core::share::ShareContext context_of(ShareContextRecord record) {
  core::share::ShareContext out;
  out.title = std::move(record.title);
  out.display_path = std::move(record.displayPath);
  if (record.remote) {
    auto& r = *record.remote;
    // Any forge other than gitLab counts as GitHub. The remaining values are matched by position
    // and must follow the field order of RemoteSource.
    out.remote = core::share::RemoteSource{
        r.forge == RemoteForge::gitLab ? core::share::Forge::GitLab : core::share::Forge::GitHub,
        std::move(r.host),
        std::move(r.project),
        std::move(r.path),
        std::move(r.refName),
        std::move(r.commit),
        std::move(r.request)};
  }
  return out;
}

}  // namespace

Result<std::string> review_prompt(std::string document, std::string markdown) {
  return guarded([&]() -> Result<std::string> {
    auto loaded = core::store::load_reanchored(fs::path(document), std::string_view(markdown));
    if (!loaded) return std::unexpected(review_error(loaded.error()));
    return core::prompt::agent_prompt_for(loaded->review, fs::path(document));
  });
}

Result<std::string> review_short_prompt(std::string document) {
  return guarded([&]() -> Result<std::string> {
    // Loaded without the document's text, since only statuses and actions are counted and no note
    // needs its place.
    auto review = core::store::load_review(fs::path(document));
    if (!review) return std::unexpected(review_error(review.error()));
    std::uint64_t count = 0;
    // Counts the open notes that ask for something. With three open notes, one of them Keep, and
    // two accepted ones, the count is 2.
    for (const auto& n : review->notes)
      if (n.status == core::Status::Open && n.action != core::Action::Keep) ++count;
    return core::prompt::short_prompt(document, count);
  });
}

Result<std::string> review_share(std::string document, std::string markdown, ShareAudience audience,
                                 bool all, ShareContextRecord context, std::string date) {
  return guarded([&]() -> Result<std::string> {
    auto loaded = core::store::load_reanchored(fs::path(document), std::string_view(markdown));
    if (!loaded) return std::unexpected(review_error(loaded.error()));
    core::share::ShareContext ctx = context_of(std::move(context));
    // A blank title is replaced by one taken from the document, with the file's stem as fallback:
    // "docs/plan.md" offers "plan".
    if (tools::trim(ctx.title).empty())
      ctx.title = core::share::share_title(markdown, fs::path(ctx.display_path).stem().string());
    switch (audience) {
      case ShareAudience::agent:
        // The agent's prompt is given neither all nor date; the message below is given all but not
        // date.
        return core::prompt::agent_prompt_with(loaded->review, document, ctx);
      case ShareAudience::message:
        return core::share::person_message(loaded->review, ctx, all);
      case ShareAudience::report:
        // Leaves the switch for the return below, which also serves any value outside the enum, so
        // every path returns a text.
        break;
    }
    return core::share::person_report(loaded->review, ctx, all, date);
  });
}

std::optional<std::string> gitignore_suggestion(std::string document) {
  const auto root = core::gitignore::repo_root(fs::path(document));
  // Nothing is suggested outside a repository or where the rule is already in place. The root is
  // tested first because the second check dereferences it.
  if (!root || core::gitignore::ignores_review_files(*root)) return std::nullopt;
  return convert::path_text(*root);
}

Result<void> add_review_gitignore(std::string root) {
  return guarded([&]() -> Result<void> {
    auto added = core::gitignore::ignore_review_files(fs::path(root));
    // This error does not come from a review, so it goes through io_error and not review_error.
    if (!added) return std::unexpected(io_error(added.error()));
    return {};
  });
}

std::string note_action_name(NoteAction action) {
  return std::string(core::name(action_of(action)));
}

std::string note_action_rule(NoteAction action) {
  return std::string(core::prompt::rule(action_of(action)));
}

}  // namespace quarnel::ffi::review

namespace quarnel::ffi::misc {

// Works without a review: the passage is given by the caller's lines, quote and heading.
std::string agent_reference(std::string document, std::uint64_t start_line, std::uint64_t end_line,
                            std::optional<std::string> quote, std::optional<std::string> heading) {
  return ::quarnel::review::prompt::agent_reference(std::filesystem::path(document), start_line,
                                                    end_line, quote, heading);
}

}  // namespace quarnel::ffi::misc

#pragma once
// The words of the offer to keep review notes out of a repository, and of its failure. The
// document model decides when to ask (once per repository root, remembered in the user
// defaults) and does the writing through the core.

namespace quarnel::app::model {

inline constexpr const char* kGitignoreOfferTitle = "Keep review notes out of git?";
inline constexpr const char* kGitignoreOfferMessage =
    "Review notes are saved beside documents as *.review.md. Add that pattern to the repository's .gitignore, or leave "
    "them to commit with your changes.";
inline constexpr const char* kGitignoreAdd = "Add to .gitignore";
inline constexpr const char* kGitignoreNotNow = "Not Now";
inline constexpr const char* kGitignoreErrorTitle = "Couldn't update .gitignore";

}  // namespace quarnel::app::model

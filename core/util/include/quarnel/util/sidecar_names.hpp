#pragma once
// Where a document's review notes live and which files hold review notes. Kept at the
// bottom of the core because the folder scan, the review store, prompts and the mirror
// rules all name or skip sidecars, and none of them may depend on another for it.

#include <filesystem>
#include <string_view>

namespace quarnel::util {

// "<stem>.review.md" beside the document (guide.md and guide.adoc share guide.review.md);
// the stem is taken as text, invalid UTF-8 replaced. Touches no file.
std::filesystem::path review_path(const std::filesystem::path& document);

// At least 10 bytes and ending ".review.md", ASCII letters compared without case.
bool is_review_sidecar(std::string_view name);

}  // namespace quarnel::util

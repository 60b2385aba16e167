/*
 * Declares the conversions between app and wire records and defines the templates that lift them
 * to enums, failures, optionals and vectors. A caller passes arguments through to, makes the
 * binding call, then hands the outcome to failed or from.
 */
#pragma once
// Between the app's records and the bindings' own. The app's enums list their cases in the
// order the interface numbers them from 1, so a case converts by its position.

#include <utility>
#include <vector>

#include "core_bindings.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/core_keymap.hpp"
#include "quarnel/app/core_model.hpp"
#include "quarnel/app/core_workspace.hpp"

namespace quarnel::app::core_bindings::convert {

namespace b = ::quarnel::app::bindings;

// The wire value must be one of the numbered cases, as the range is not checked: 1 becomes 0, the
// app's first case, and 3 becomes 2. Reordering an app enum silently changes what each number
// means.
template <class App, class Wire>
App from_wire(Wire e) {
  return static_cast<App>(static_cast<int>(e) - 1);
}

// The inverse of from_wire: the app's first case, 0, goes out as 1.
template <class Wire, class App>
Wire to_wire(App e) {
  return static_cast<Wire>(static_cast<int>(e) + 1);
}

// A failure of the crossing is the core's internal failure to the app.
core_api::CoreError error_of(const b::Failure<b::QuarnelStudioError>& f);

// T cannot be deduced from the failure, so callers name it, as in failed<std::string>(r.error()).
// The unexpected value then converts to the result type, which also works for void.
template <class T>
core_api::CoreResult<T> failed(const b::Failure<b::QuarnelStudioError>& f) {
  return std::unexpected(error_of(f));
}

// These overloads copy, leaving the app's record intact for the caller.
std::vector<b::Block> to(const std::vector<core_api::Block>& blocks);
std::optional<b::ReadAtRecord> to(const std::optional<core_api::ReadAtRecord>& r);
std::vector<b::CheckIssue> to(const std::vector<core_api::CheckIssue>& issues);
b::ShareContextRecord to(const core_api::ShareContextRecord& c);
b::WorkspaceOptions to(const core_api::WorkspaceOptions& o);
std::vector<b::SettingOverride> to(const std::vector<core_api::SettingOverride>& overrides);
std::vector<b::RenderedDiagram> to(const std::vector<core_api::RenderedDiagram>& diagrams);

// These overloads take rvalues and empty them, so a caller has to write std::move and must not use
// the wire record again.
core_api::RenderResult from(b::RenderResult&& r);
core_api::ReviewNotes from(b::ReviewNotes&& r);
core_api::DocumentStatus from(b::DocumentStatus&& s);
core_api::CheckIssue from(b::CheckIssue&& i);
core_api::FileCommit from(b::FileCommit&& c);
core_api::CommitsSince from(b::CommitsSince&& c);
core_api::KeyHelpGroup from(b::KeyHelpGroup&& g);
core_api::LocalTarget from(b::LocalTarget&& t);
core_api::WorkspaceTree from(b::WorkspaceTree&& t);
core_api::SearchResults from(b::SearchResults&& r);
core_api::QuickOpenHit from(b::QuickOpenHit&& h);
core_api::FileIssues from(b::FileIssues&& f);
core_api::DiagramSource from(b::DiagramSource&& d);
core_api::DocumentStep from(b::DocumentStep&& s);
core_api::FolderChanges from(b::FolderChanges&& c);

// The overloads above must be declared before this template, because the wire types live in
// another namespace and argument-dependent lookup would not find a from declared later in this
// one.
template <class T>
auto from(std::optional<T>&& v) -> std::optional<decltype(from(std::move(*v)))> {
  if (!v) return std::nullopt;
  return from(std::move(*v));
}

// Keeps order and length. v.front() appears only inside decltype and is never evaluated, so an
// empty vector is fine and gives an empty result.
template <class T>
auto from(std::vector<T>&& v) -> std::vector<decltype(from(std::move(v.front())))> {
  std::vector<decltype(from(std::move(v.front())))> out;
  out.reserve(v.size());
  for (auto& x : v) out.push_back(from(std::move(x)));
  return out;
}

}  // namespace quarnel::app::core_bindings::convert

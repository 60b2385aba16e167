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

namespace quarnel::app::convert {

namespace b = ::quarnel::app::bindings;

template <class App, class Wire>
App from_wire(Wire e) {
  return static_cast<App>(static_cast<int>(e) - 1);
}

template <class Wire, class App>
Wire to_wire(App e) {
  return static_cast<Wire>(static_cast<int>(e) + 1);
}

// A failure of the crossing is the core's internal failure to the app.
CoreError error_of(const b::Failure<b::QuarnelStudioError>& f);

template <class T>
CoreResult<T> failed(const b::Failure<b::QuarnelStudioError>& f) {
  return std::unexpected(error_of(f));
}

std::vector<b::Block> to(const std::vector<Block>& blocks);
std::optional<b::ReadAtRecord> to(const std::optional<ReadAtRecord>& r);
std::vector<b::CheckIssue> to(const std::vector<CheckIssue>& issues);
b::ShareContextRecord to(const ShareContextRecord& c);
b::WorkspaceOptions to(const WorkspaceOptions& o);
std::vector<b::SettingOverride> to(const std::vector<SettingOverride>& overrides);
std::vector<b::RenderedDiagram> to(const std::vector<RenderedDiagram>& diagrams);

RenderResult from(b::RenderResult&& r);
ReviewNotes from(b::ReviewNotes&& r);
DocumentStatus from(b::DocumentStatus&& s);
CheckIssue from(b::CheckIssue&& i);
FileCommit from(b::FileCommit&& c);
CommitsSince from(b::CommitsSince&& c);
KeyHelpGroup from(b::KeyHelpGroup&& g);
LocalTarget from(b::LocalTarget&& t);
WorkspaceTree from(b::WorkspaceTree&& t);
SearchResults from(b::SearchResults&& r);
QuickOpenHit from(b::QuickOpenHit&& h);
FileIssues from(b::FileIssues&& f);
DiagramSource from(b::DiagramSource&& d);
DocumentStep from(b::DocumentStep&& s);
FolderChanges from(b::FolderChanges&& c);

template <class T>
auto from(std::optional<T>&& v) -> std::optional<decltype(from(std::move(*v)))> {
  if (!v) return std::nullopt;
  return from(std::move(*v));
}

template <class T>
auto from(std::vector<T>&& v) -> std::vector<decltype(from(std::move(v.front())))> {
  std::vector<decltype(from(std::move(v.front())))> out;
  out.reserve(v.size());
  for (auto& x : v) out.push_back(from(std::move(x)));
  return out;
}

}  // namespace quarnel::app::convert

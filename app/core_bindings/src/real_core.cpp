/*
 * Answers the app's basic document calls from the loaded core library. Each method first looks at
 * the library's entry for its operation; when that is null it hands the call to StubCore,
 * otherwise it converts the arguments, calls the binding and converts the answer. The test has to
 * come before the binding call and is made per operation, as a library may have one and lack
 * another. Failures leave through failed as a CoreError.
 */
#include "quarnel/app/real_core.hpp"

#include "convert.hpp"

namespace quarnel::app::core_bindings {

namespace b = bindings;
using namespace convert;

core_api::CoreResult<core_api::RenderResult> RealCore::render(
    const std::string& markdown, const std::optional<std::string>& document) {
  if (b::entries().func_render == nullptr) return core_api::StubCore::render(markdown, document);
  auto r = b::render(markdown, document);
  // The result must be tested before it is dereferenced; after the next line r holds only
  // moved-from parts.
  if (!r) return failed<core_api::RenderResult>(r.error());
  return from(std::move(*r));
}

core_api::CoreResult<std::vector<core_api::BlockChange>> RealCore::diff_blocks(
    const std::vector<core_api::Block>& old_blocks,
    const std::vector<core_api::Block>& new_blocks) {
  if (b::entries().func_diff_blocks == nullptr)
    return core_api::StubCore::diff_blocks(old_blocks, new_blocks);
  // The converted lists are temporaries that live until the call has returned.
  auto r = b::diff_blocks(to(old_blocks), to(new_blocks));
  if (!r) return failed<std::vector<core_api::BlockChange>>(r.error());
  std::vector<core_api::BlockChange> out;
  out.reserve(r->size());
  for (const auto& c : *r)
    out.push_back({from_wire<core_api::BlockChangeKind>(c.kind), c.startLine, c.endLine});
  return out;
}

// This operation has no way to report a failure: the binding returns a plain list, and so does
// this method.
std::vector<core_api::ChangeDescription> RealCore::describe_changes(
    const std::string& markdown, const std::vector<core_api::BlockChange>& changes,
    const std::optional<std::string>& document) {
  if (b::entries().func_describe_changes == nullptr)
    return core_api::StubCore::describe_changes(markdown, changes, document);
  // The change kinds go out through to_wire and come back through from_wire, so a kind that the
  // core returns unchanged is the same app case again.
  std::vector<b::BlockChange> in;
  in.reserve(changes.size());
  for (const auto& c : changes)
    in.push_back({to_wire<b::BlockChangeKind>(c.kind), c.start_line, c.end_line});
  auto described = b::describe_changes(markdown, in, document);
  std::vector<core_api::ChangeDescription> out;
  out.reserve(described.size());
  for (auto& d : described)
    out.push_back({from_wire<core_api::BlockChangeKind>(d.kind), d.startLine, d.endLine,
                   std::move(d.section), std::move(d.excerpt)});
  return out;
}

core_api::CoreResult<std::string> RealCore::read_document_text(const std::string& path) {
  if (b::entries().func_read_document_text == nullptr)
    return core_api::StubCore::read_document_text(path);
  auto r = b::read_document_text(path);
  if (!r) return failed<std::string>(r.error());
  // The move hands over the text without copying a whole document.
  return std::move(*r);
}

std::string RealCore::review_file_path(const std::string& document) {
  if (b::entries().func_review_file_path == nullptr)
    return core_api::StubCore::review_file_path(document);
  return b::review_file_path(document);
}

// The three extension lists below come straight from the binding as plain strings, so there is
// nothing to convert and no error to pass on.
std::vector<std::string> RealCore::document_extensions() {
  if (b::entries().func_document_extensions == nullptr)
    return core_api::StubCore::document_extensions();
  return b::document_extensions();
}

std::vector<std::string> RealCore::data_extensions() {
  if (b::entries().func_data_extensions == nullptr) return core_api::StubCore::data_extensions();
  return b::data_extensions();
}

std::vector<std::string> RealCore::image_extensions() {
  if (b::entries().func_image_extensions == nullptr) return core_api::StubCore::image_extensions();
  return b::image_extensions();
}

}  // namespace quarnel::app::core_bindings

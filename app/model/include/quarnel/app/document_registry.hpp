#pragma once
// The process's index of the previews showing documents right now: which window already
// shows a file (the one used last, when several do), all live previews, and a small memory
// of the way back of documents that replaced another inside a window. It never keeps a
// window alive: previews are held weakly and drop out of every answer when they go.
// Main executor only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/document_place.hpp"
#include "quarnel/app/document_preview.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::model {

class DocumentRegistry {
 public:
  static constexpr std::size_t kMaxReplaced = 100;

  void register_document(const files::Url& file,
                         const std::shared_ptr<DocumentPreview>& controller);
  void unregister(const DocumentPreview& controller);
  // Moves the preview to the end of its file's list: it answers for the file now.
  void activated(const DocumentPreview& controller);

  std::shared_ptr<DocumentPreview> controller_for(const files::Url& file) const;
  std::vector<std::shared_ptr<DocumentPreview>> controllers() const;

  // No way back forgets the file's entry.
  void remember_replaced(const files::Url& file, std::optional<files::DocumentPlace> way_back);
  std::optional<files::DocumentPlace> take_replaced(const files::Url& file);

  // Links resolved, standardised, the path: a file reached through a link is the same file.
  static std::string key(const files::Url& file);

 private:
  void compact(const DocumentPreview* controller);
  std::map<std::string, std::vector<std::weak_ptr<DocumentPreview>>> windows_;
  std::map<std::string, files::DocumentPlace> replaced_;
};

}  // namespace quarnel::app::model

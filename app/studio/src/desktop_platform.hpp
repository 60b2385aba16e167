#pragma once
// The desktop's side of what the preview asks for: the windows of documents, the error
// bell, fontconfig's fonts, the clipboard, links by the OpenURI portal, files by their default
// application once the link policy allows them, and the file manager for revealing.

#include <cstdint>
#include <functional>
#include <string>

#include "quarnel/app/platform_services.hpp"

typedef struct _GtkWindow GtkWindow;

namespace quarnel::app::model {
class DocumentRegistry;
}  // namespace quarnel::app::model

namespace quarnel::app::studio {

struct DesktopWindows {
  // Opens (or brings forward) the window of a document.
  std::function<void(const std::string& path)> open;
  // Shows a place reached from another; empty: `open` with its path.
  std::function<void(const files::DocumentPlace& place, const files::DocumentPlace* from)> show;
  // The window whose shown document is this preview's, or null; brought forward by the
  // second when it is a tab behind others.
  std::function<GtkWindow*(page_bridge::PreviewHandle& preview)> window_showing;
  std::function<void(page_bridge::PreviewHandle& preview)> bring_forward;
  // Closes what shows the preview: its document window, or its tab of a folder window; false
  // when nothing does.
  std::function<bool(page_bridge::PreviewHandle& preview)> close;
  // "next-document" or "prev-document" by a signed count from a preview; false when no window
  // shows the preview.
  std::function<bool(std::int64_t count, page_bridge::PreviewHandle& preview)> step_document;
  // The process's registry of shown documents.
  std::function<model::DocumentRegistry*()> registry;
  std::function<void()> error_bell;
  // The page's window keys ("next-tab", "next-window", "open-new-tab", ...); false for a
  // command that is not one of them.
  std::function<bool(const std::string& command, std::int64_t count,
                     const std::optional<std::string>& arg, page_bridge::PreviewHandle& from)>
      window_key;
  // Opens a file in the reader's editor at a line.
  std::function<void(const std::string& path, std::int64_t line)> open_in_editor;
  // A mockup page of a folder, in a locked-down viewer window of its own.
  std::function<void(const files::Url& folder, const files::Url& page)> show_mockup;
};

class DesktopPlatform final : public page_bridge::PlatformServices {
 public:
  explicit DesktopPlatform(DesktopWindows windows) : windows_(std::move(windows)) {}

  void register_document(const files::Url& file, page_bridge::PreviewHandle& preview) override;
  void unregister_document(page_bridge::PreviewHandle& preview) override;
  void show(const files::DocumentPlace& place, const files::DocumentPlace* from) override;
  void bring_to_front(page_bridge::PreviewHandle& preview) override;
  void fail() override;
  std::set<std::string> installed_font_family_names() override;
  bool can_load_font_family(const std::string& family) override;
  std::vector<page_bridge::InstalledFontFamily> installed_font_families() override;
  void key_command(const std::string& command, std::int64_t count,
                   const std::optional<std::string>& arg,
                   page_bridge::PreviewHandle& from) override;
  void set_string(const std::string& text) override;
  void set_html(const std::string& html, const std::string& plain) override;
  void set_image(const std::string& png, page_bridge::PointSize size) override;
  void open(const files::Url& url) override;
  void open_file(const files::Url& file) override;
  void reveal(const std::vector<files::Url>& files) override;
  void open_in_editor(const files::Url& file, std::int64_t line) override;
  void show_mockup(const files::Url& folder, const files::Url& page) override;

 private:
  GtkWindow* window_of(page_bridge::PreviewHandle& preview) const;

  DesktopWindows windows_;
};

}  // namespace quarnel::app::studio

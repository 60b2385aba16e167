#pragma once
// The desktop's side of what the preview asks for: the windows of documents, the error
// bell, fontconfig's fonts, the clipboard, links by the OpenURI portal, files by their default
// application once the link policy allows them, and the file manager for revealing.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "quarnel/app/platform_services.hpp"

typedef struct _GtkWindow GtkWindow;

namespace quarnel::app {

struct DesktopWindows {
  // Opens (or brings forward) the window of a document.
  std::function<void(const std::string& path)> open;
  // The window showing a document, or null.
  std::function<GtkWindow*(const std::string& path)> window_for;
  std::function<void()> error_bell;
  // Opens a file in the reader's editor at a line.
  std::function<void(const std::string& path, std::int64_t line)> open_in_editor;
};

class DesktopPlatform final : public PlatformServices {
 public:
  explicit DesktopPlatform(DesktopWindows windows) : windows_(std::move(windows)) {}

  void register_document(const Url& file, PreviewHandle& preview) override;
  void unregister_document(PreviewHandle& preview) override;
  void show(const DocumentPlace& place, const DocumentPlace* from) override;
  void bring_to_front(PreviewHandle& preview) override;
  void fail() override;
  std::set<std::string> installed_font_family_names() override;
  bool can_load_font_family(const std::string& family) override;
  std::vector<InstalledFontFamily> installed_font_families() override;
  void key_command(const std::string& command, std::int64_t count,
                   const std::optional<std::string>& arg, PreviewHandle& from) override;
  void set_string(const std::string& text) override;
  void set_html(const std::string& html, const std::string& plain) override;
  void set_image(const std::string& png, PointSize size) override;
  void open(const Url& url) override;
  void open_file(const Url& file) override;
  void reveal(const std::vector<Url>& files) override;
  void open_in_editor(const Url& file, std::int64_t line) override;

 private:
  GtkWindow* window_of(PreviewHandle& preview) const;

  DesktopWindows windows_;
  std::map<PreviewHandle*, std::string> documents_;
};

}  // namespace quarnel::app

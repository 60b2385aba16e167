#pragma once
// What the preview asks of the desktop: routing documents to windows, feedback, fonts,
// window-level key commands, the clipboard, sharing and opening things. The app installs
// its desktop implementation once at start-up, before any window opens; until then, and
// in any process that never installs one (tests, tools), NoPlatform answers.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/url.hpp"

namespace quarnel::app::files {
struct DocumentPlace;
}  // namespace quarnel::app::files

namespace quarnel::app::page_bridge {

// What the platform services know of a preview: who it is, and where key messages go.
class PreviewHandle {
 public:
  // Shows a text in the page as a key-command message.
  virtual void key_message(const std::string& text) = 0;

 protected:
  ~PreviewHandle() = default;
};

// A size in view points.
struct PointSize {
  double width = 0, height = 0;
  friend bool operator==(const PointSize&, const PointSize&) = default;
};

// An installed font family: its name, its faces, and whether the first face is fixed pitch.
struct InstalledFontFamily {
  std::string name;
  std::vector<std::string> faces;
  bool fixed_pitch = false;
  friend bool operator==(const InstalledFontFamily&, const InstalledFontFamily&) = default;
};

class DocumentRouter {
 public:
  // Tells the windows which preview shows a document file.
  virtual void register_document(const files::Url& file, PreviewHandle& preview) = 0;
  virtual void unregister_document(PreviewHandle& preview) = 0;
  // Opens a place, next to the place it was reached from when there is one.
  virtual void show(const files::DocumentPlace& place, const files::DocumentPlace* from) = 0;
  virtual void bring_to_front(PreviewHandle& preview) = 0;

 protected:
  ~DocumentRouter() = default;
};

class Feedback {
 public:
  // The requested action cannot be done.
  virtual void fail() = 0;

 protected:
  ~Feedback() = default;
};

class FontListing {
 public:
  virtual std::set<std::string> installed_font_family_names() = 0;
  // Whether the family has at least one face that loads.
  virtual bool can_load_font_family(const std::string& family) = 0;
  virtual std::vector<InstalledFontFamily> installed_font_families() = 0;

 protected:
  ~FontListing() = default;
};

class KeyCommands {
 public:
  static constexpr std::string_view kUnavailableMessage = "Not available";
  // Runs a key command that belongs to the window rather than the page. Without a window
  // to run it the preview shows kUnavailableMessage.
  virtual void key_command(const std::string& command, std::int64_t count,
                           const std::optional<std::string>& arg, PreviewHandle& from) {
    (void)command, (void)count, (void)arg;
    from.key_message(std::string(kUnavailableMessage));
  }

 protected:
  ~KeyCommands() = default;
};

class Pasteboard {
 public:
  virtual void set_string(const std::string& text) = 0;
  // Rich text with a plain alternative.
  virtual void set_html(const std::string& html, const std::string& plain) = 0;
  virtual void set_image(const std::string& png, PointSize size) = 0;

 protected:
  ~Pasteboard() = default;
};

class TextSharing {
 public:
  virtual void share_text(const std::string& text) = 0;

 protected:
  ~TextSharing() = default;
};

class UrlOpening {
 public:
  // A link outside the app.
  virtual void open(const files::Url& url) = 0;
  // A file with its default application.
  virtual void open_file(const files::Url& file) = 0;
  // An HTML page of a folder in the mockup viewer.
  virtual void show_mockup(const files::Url& folder, const files::Url& page) = 0;
  // A quick preview of a file.
  virtual void preview_file(const files::Url& file) = 0;
  // Files shown in the file manager.
  virtual void reveal(const std::vector<files::Url>& files) = 0;
  // A file at a line in the reader's editor.
  virtual void open_in_editor(const files::Url& file, std::int64_t line) = 0;

 protected:
  ~UrlOpening() = default;
};

// All seven, with the defaults every implementation shares: sharing text copies it, and
// mockups and quick previews reveal the file.
class PlatformServices : public DocumentRouter,
                         public Feedback,
                         public FontListing,
                         public KeyCommands,
                         public Pasteboard,
                         public TextSharing,
                         public UrlOpening {
 public:
  virtual ~PlatformServices() = default;

  void share_text(const std::string& text) override { set_string(text); }
  void show_mockup(const files::Url& folder, const files::Url& page) override {
    (void)folder;
    reveal({page});
  }
  void preview_file(const files::Url& file) override { reveal({file}); }
};

// Does nothing, lists no fonts, and answers key commands with "Not available". Without a
// desktop there is no font manager to ask; the desktop implementation lists the system's.
class NoPlatform final : public PlatformServices {
 public:
  void register_document(const files::Url&, PreviewHandle&) override {}
  void unregister_document(PreviewHandle&) override {}
  void show(const files::DocumentPlace&, const files::DocumentPlace*) override {}
  void bring_to_front(PreviewHandle&) override {}
  void fail() override {}
  std::set<std::string> installed_font_family_names() override { return {}; }
  bool can_load_font_family(const std::string&) override { return false; }
  std::vector<InstalledFontFamily> installed_font_families() override { return {}; }
  void set_string(const std::string&) override {}
  void set_html(const std::string&, const std::string&) override {}
  void set_image(const std::string&, PointSize) override {}
  void share_text(const std::string&) override {}
  void open(const files::Url&) override {}
  void open_file(const files::Url&) override {}
  void show_mockup(const files::Url&, const files::Url&) override {}
  void preview_file(const files::Url&) override {}
  void reveal(const std::vector<files::Url>&) override {}
  void open_in_editor(const files::Url&, std::int64_t) override {}
};

// The installed services; read at every use, never kept. Set once at start-up, on the
// main thread, before any other use.
namespace platform {
PlatformServices& services();
// Installs `services` (which must outlive every use); null puts NoPlatform back.
void install(PlatformServices* services);
}  // namespace platform

}  // namespace quarnel::app::page_bridge

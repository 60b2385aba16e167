/*
 * Asks GIO which applications open Markdown, makes this app the default for it, and opens a file
 * in an external editor, at a given line where the editor has an address scheme for that. The
 * editor is the stored one if still installed, else the first other Markdown application, else the
 * plain-text default. GIO objects are copied into plain DesktopApp values and released in the same
 * function, so callers own nothing from GLib.
 */
#include "quarnel/app/default_viewer.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace quarnel::app::settings {

namespace {

// GIO may have no id for an application; the id is then empty, and the name falls back to the id
// before it falls back to empty.
DesktopApp describe(GAppInfo* info) {
  const char* id = g_app_info_get_id(info);
  const char* name = g_app_info_get_display_name(info);
  return {id ? id : "", name ? name : (id ? id : "")};
}

// Accepts the id with or without its suffix, so "org.example.App" and "org.example.App.desktop"
// compare equal after this call.
std::string desktop_id(std::string_view app_id) {
  std::string id(app_id);
  if (!id.ends_with(".desktop")) id += ".desktop";
  return id;
}

}  // namespace

namespace default_viewer {

std::optional<DesktopApp> current(std::string_view content_type) {
  GAppInfo* info = g_app_info_get_default_for_type(std::string(content_type).c_str(), FALSE);
  if (!info) return std::nullopt;
  auto app = describe(info);
  g_object_unref(info);
  return app;
}

// False when there is no default application at all.
bool is_this_app(const std::optional<DesktopApp>& app, std::string_view this_app_id) {
  return app && app->id == desktop_id(this_app_id);
}

// Sets the content type first, then the "md" extension, and stops at the first failure. A failure
// at the extension does not undo the content type.
std::expected<void, std::string> make_default(std::string_view this_app_id) {
  GDesktopAppInfo* info = g_desktop_app_info_new(desktop_id(this_app_id).c_str());
  if (!info)
    return std::unexpected(std::string("The application's desktop file is not installed."));
  GError* error = nullptr;
  bool ok = g_app_info_set_as_default_for_type(G_APP_INFO(info), std::string(kMarkdownType).c_str(),
                                               &error);
  if (ok) ok = g_app_info_set_as_default_for_extension(G_APP_INFO(info), "md", &error);
  // The text is copied here because freeing the error also frees its message.
  std::string message =
      ok ? "" : (error && error->message ? error->message : "The default could not be changed.");
  if (error) g_error_free(error);
  g_object_unref(info);
  if (!ok) return std::unexpected(std::move(message));
  return {};
}

}  // namespace default_viewer

namespace editor_choice {

// Keeps GIO's order, which automatic() relies on when it takes the first entry. This app is left
// out so that it is not offered as its own editor, and entries without an id are dropped because
// open() finds the editor by id.
std::vector<DesktopApp> candidates(std::string_view this_app_id) {
  std::vector<DesktopApp> out;
  GList* all = g_app_info_get_all_for_type(std::string(default_viewer::kMarkdownType).c_str());
  const auto self = desktop_id(this_app_id);
  for (GList* l = all; l; l = l->next) {
    auto app = describe(G_APP_INFO(l->data));
    if (app.id != self && !app.id.empty()) out.push_back(std::move(app));
  }
  // Frees the list nodes and also drops the reference held on each application.
  g_list_free_full(all, g_object_unref);
  return out;
}

std::optional<DesktopApp> automatic(std::string_view this_app_id) {
  // Even when this app is the default Markdown viewer, the next application that opens
  // Markdown is the editor; the plain-text editor only stands in when there is none.
  auto list = candidates(this_app_id);
  if (!list.empty()) return list.front();
  auto plain = default_viewer::current("text/plain");
  if (plain && plain->id != desktop_id(this_app_id)) return plain;
  return std::nullopt;
}

// A stored id whose desktop file is gone is passed over, and the automatic choice applies instead.
std::optional<DesktopApp> current(std::string_view stored_id, std::string_view this_app_id) {
  if (!stored_id.empty()) {
    if (GDesktopAppInfo* info = g_desktop_app_info_new(std::string(stored_id).c_str())) {
      auto app = describe(G_APP_INFO(info));
      g_object_unref(info);
      return app;
    }
  }
  return automatic(this_app_id);
}

// In an address %p stands for the encoded path and %l for the line. The path brings its own
// leading "/", so "file%p" needs no slash between.
const std::vector<LineScheme>& line_schemes() {
  // The ids their own Linux packages install.
  static const std::vector<LineScheme> table = {
      {"code.desktop", "VS Code", "vscode://file%p:%l"},
      {"code-insiders.desktop", "VS Code (Insiders build)", "vscode-insiders://file%p:%l"},
      {"cursor.desktop", "Cursor", "cursor://file%p:%l"},
      {"dev.zed.Zed.desktop", "Zed", "zed://file%p:%l"},
      {"sublime_text.desktop", "Sublime Text", "subl://open?url=file://%p&line=%l"},
  };
  return table;
}

std::optional<std::string> line_address(std::string_view id, std::string_view path,
                                        std::int64_t line) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  const LineScheme* scheme = nullptr;
  for (const auto& s : line_schemes())
    if (s.desktop_id == id) scheme = &s;
  if (!scheme) return std::nullopt;
  // Everything but "/" and the unreserved characters is encoded, so no character of the
  // path can end the path or start a query of its own ("?", "&", "#", ":").
  char* encoded = g_uri_escape_string(std::string(path).c_str(), "/", FALSE);
  if (!encoded) return std::nullopt;
  const std::string p = encoded;
  g_free(encoded);
  std::string out;
  const std::string_view t = scheme->address;
  // One pass over the template: inserted text is not scanned again, so a percent sign in the
  // encoded path is not taken for a placeholder.
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '%' && i + 1 < t.size() && (t[i + 1] == 'p' || t[i + 1] == 'l')) {
      out += t[i + 1] == 'p' ? p : std::to_string(line);
      ++i;
    } else {
      out += t[i];
    }
  }
  return out;
}

// Tries the line address first and falls back to launching the editor with the file alone, which
// loses the line number.
std::expected<void, std::string> open(const DesktopApp& editor, const std::string& path,
                                      std::int64_t line) {
  GError* error = nullptr;
  auto failure = [&error](const char* fallback) {
    std::string message = error && error->message ? error->message : fallback;
    if (error) g_clear_error(&error);
    return std::unexpected(std::move(message));
  };
  if (auto address = line_address(editor.id, path, line)) {
    // Only where something handles the editor's scheme; otherwise the file opens alone.
    char* scheme = g_uri_parse_scheme(address->c_str());
    GAppInfo* handler = scheme ? g_app_info_get_default_for_uri_scheme(scheme) : nullptr;
    g_free(scheme);
    if (handler) {
      g_object_unref(handler);
      if (g_app_info_launch_default_for_uri(address->c_str(), nullptr, &error)) return {};
      // GLib expects an empty error on entry, so the failed attempt's error must be cleared before
      // the launch below reuses it.
      g_clear_error(&error);
    }
  }
  GDesktopAppInfo* info = g_desktop_app_info_new(editor.id.c_str());
  if (!info) return std::unexpected(std::string("The editor is not installed."));
  GFile* file = g_file_new_for_path(path.c_str());
  // A one-element list on the stack; it needs no freeing, only the file's own reference does.
  GList files = {file, nullptr, nullptr};
  const bool ok = g_app_info_launch(G_APP_INFO(info), &files, nullptr, &error);
  g_object_unref(file);
  g_object_unref(info);
  if (!ok) return failure("The editor could not be started.");
  return {};
}

}  // namespace editor_choice

}  // namespace quarnel::app::settings

// The problem-report sheet: three groups in a scrolling column (the message as sent, what
// to include, the files), and the row of Send and Don't Send under them. The file list is
// asked of the core again whenever a choice changes what the report holds.

#include "quarnel/app/report_sheet.hpp"

#include <adwaita.h>

#include <chrono>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarnel/app/alerts.hpp"
#include "settings_rows.hpp"

namespace quarnel::app::gtk {

namespace rows = settings_rows;

namespace {

// Where a widget is drawn in its window's surface, for the test interface's clicks.
nlohmann::json bounds(GtkWidget* w) {
  // A null widget is accepted and gives JSON null, as does one that is not mapped. This lets
  // state() pass controls that were never built, such as the document switch of a report without a
  // document.
  GtkNative* native = w ? gtk_widget_get_native(w) : nullptr;
  graphene_rect_t rect;
  if (!native || !gtk_widget_get_mapped(w) ||
      !gtk_widget_compute_bounds(w, GTK_WIDGET(native), &rect))
    return nullptr;
  // The computed bounds are relative to the native widget, while the surface can begin further
  // out, for example around a window shadow. With an x of 100 and a dx of 14, the reported x is
  // 114.
  double dx = 0, dy = 0;
  gtk_native_get_surface_transform(native, &dx, &dy);
  return {{"x", rect.origin.x + dx},
          {"y", rect.origin.y + dy},
          {"width", rect.size.width},
          {"height", rect.size.height}};
}

}  // namespace

// Only the exact kind "export-failed" has its own wording; every other kind, the empty string
// included, gets the general title.
std::string offer_title(const std::string& kind) {
  return kind == "export-failed" ? "Export failed. Send a report?"
                                 : "Something went wrong. Send a report?";
}

// Holds the sheet's state and widgets apart from ReportSheet, under shared ownership, because a
// running send keeps it alive after the sheet object is gone. Widget callbacks hold it weakly or
// as a plain pointer: this object owns the window, so a strong reference from a widget would keep
// both alive forever.
struct ReportSheet::Impl : std::enable_shared_from_this<ReportSheet::Impl> {
  In in;
  // Edited through change(), which keeps the widgets and the file list in step with it; request()
  // reads it anew each time.
  support::ReportChoices choices;
  // The list last received from the core, kept for state(). It is empty until the first
  // refresh_files() and after a failed one.
  std::vector<core_api::ReportFileInfo> files;
  // True from start_send() until mail(), confirm() or finish() ends the attempt; it also blocks a
  // second send.
  bool sending = false;
  std::optional<std::string> error;
  // Holds the report's id only while the confirmation is open, from confirm() until the alert is
  // closed.
  std::optional<std::string> sent;
  // Counts the requests for the file list, failed ones included, since it rises before the core is
  // asked.
  std::int64_t file_refreshes = 0;

  // Registered as a weak pointer in build(), so GTK sets it to null if the window is destroyed
  // from elsewhere, for instance along with its parent.
  GtkWindow* window = nullptr;
  GtkWidget* include_group = nullptr;
  GtkWidget* message = nullptr;
  // This and the anonymize, caption and preview pointers are all set together, and all stay null
  // when the report has no document text. Testing this one therefore covers the others.
  GtkWidget* document_switch = nullptr;
  GtkWidget* anonymize_row = nullptr;
  GtkWidget* anonymize_switch = nullptr;
  GtkWidget* caption = nullptr;
  GtkWidget* preview_button = nullptr;
  GtkWidget* screenshot_switch = nullptr;
  GtkWidget* note = nullptr;
  GtkWidget* note_hint = nullptr;
  GtkWidget* files_box = nullptr;
  GtkWidget* spinner = nullptr;
  GtkWidget* error_row = nullptr;
  GtkWidget* error_label = nullptr;
  GtkWidget* send = nullptr;
  GtkWidget* dont_send = nullptr;
  // Null whenever no preview is open; the weak pointer registered in open_preview() clears it when
  // that window is destroyed.
  GtkWindow* preview = nullptr;
  // Set once by dismiss() and never cleared. A send that is still running reads it to leave out
  // what belongs to a visible sheet.
  bool closed = false;

  explicit Impl(In i) : in(std::move(i)) {}

  // dismiss() only hides the windows, so they are destroyed here. A pointer that GTK has already
  // cleared is skipped.
  ~Impl() {
    if (preview) gtk_window_destroy(preview);
    if (window) gtk_window_destroy(window);
  }

  support::Versions versions() const {
    return in.services.versions ? in.services.versions() : support::Versions{};
  }

  // Puts together the inputs, the present choices, the versions and the time in whole seconds. The
  // file list and the send both use it, so the list describes what would be sent with the same
  // choices.
  core_api::ReportRequest request() const {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return support::make_request(in.inputs, choices, versions(), now);
  }

  // The one way out of the sheet, shared by Don't Send, Escape, the window manager, the mail route
  // and the closed confirmation. The windows are hidden and not destroyed, because a running send
  // may still update their widgets.
  void dismiss() {
    if (closed) return;
    // Set before the callback runs, so that a call back into dismiss() from there returns at once.
    closed = true;
    if (preview) gtk_widget_set_visible(GTK_WIDGET(preview), FALSE);
    if (window) gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
    // The callback is copied to a local first, and nothing follows it: it may drop the sheet and
    // with it this object, including in.dismiss.
    if (auto d = in.dismiss) d();
  }

  // Asks the core which files the present choices would give and rebuilds the rows from nothing.
  // If the core reports an error, the list ends up empty and no message is shown.
  void refresh_files() {
    ++file_refreshes;
    auto listed = in.core.report_files(request());
    files = listed ? std::move(*listed) : std::vector<core_api::ReportFileInfo>{};
    // Each removal makes the next row the first child, so the loop ends when the box is empty.
    while (GtkWidget* child = gtk_widget_get_first_child(files_box))
      gtk_box_remove(GTK_BOX(files_box), child);
    for (const auto& f : files) {
      GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
      GtkWidget* name = gtk_label_new(f.name.c_str());
      gtk_label_set_xalign(GTK_LABEL(name), 0);
      gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_MIDDLE);
      gtk_widget_set_hexpand(name, TRUE);
      GtkWidget* size = gtk_label_new(support::byte_count(f.bytes).c_str());
      gtk_label_set_xalign(GTK_LABEL(size), 1);
      for (GtkWidget* l : {name, size}) {
        gtk_widget_add_css_class(l, "monospace");
        gtk_box_append(GTK_BOX(row), l);
      }
      gtk_box_append(GTK_BOX(files_box), row);
    }
  }

  // Each edit of the choices from a switch or the note comes through here. The copy taken
  // beforehand lets changes_files() compare old and new, so the core is asked again only when the
  // edit affects the files.
  void change(const std::function<void(support::ReportChoices&)>& edit) {
    const support::ReportChoices before = choices;
    edit(choices);
    show_choices();
    if (support::changes_files(before, choices)) refresh_files();
  }

  void show_choices() {
    // Without document text none of these widgets exist, and only the note's hint is left to
    // update.
    if (document_switch) {
      // Disabling the row also disables the switch inside it, while choices.anonymize keeps its
      // value for when the document is included again.
      gtk_widget_set_sensitive(anonymize_row, choices.include_document);
      gtk_widget_set_visible(caption, choices.include_document);
      gtk_widget_set_visible(preview_button, choices.include_document);
      gtk_label_set_text(GTK_LABEL(caption), support::document_caption(choices.anonymize).c_str());
    }
    gtk_widget_set_visible(note_hint, choices.note.empty());
  }

  // Brings the spinner, the error line and the Send button in line with sending and error. Whoever
  // changes either of those calls this afterwards, unless the sheet is about to be hidden.
  void show_sending() {
    gtk_widget_set_visible(spinner, sending);
    if (sending)
      gtk_spinner_start(GTK_SPINNER(spinner));
    else
      gtk_spinner_stop(GTK_SPINNER(spinner));
    gtk_widget_set_visible(error_row, error.has_value());
    gtk_label_set_text(GTK_LABEL(error_label), error.value_or("").c_str());
    gtk_widget_set_sensitive(send, !sending);
  }

  // Starts the chain of build, then upload or mail, then the result. The heavy steps run in the
  // background, and their completions return through in.main because they touch widgets.
  void start_send() {
    if (sending) return;
    sending = true;
    // A retry removes the message of the earlier failure before the new attempt shows.
    error.reset();
    show_sending();
    // The request is fixed at this moment, so changes made to the sheet during the build do not
    // reach the report being sent.
    auto request_now = request();
    // The send holds the sheet's state: closed meanwhile, the report still goes.
    runtime::run_in_background(
        in.pool, runtime::Priority::user_initiated, in.main,
        [core = &in.core, request_now = std::move(request_now)] {
          // Only a pointer to the core is captured, so the core has to outlive this background
          // work.
          return core->build_report(request_now);
        },
        [self = shared_from_this()](core_api::CoreResult<core_api::BuiltReport> built) {
          if (!built) return self->finish(built.error().message);
          // The report moves into shared ownership because the upload and its completion both need
          // it, and the completion may have to mail the same report.
          self->deliver(std::make_shared<core_api::BuiltReport>(std::move(*built)));
        });
  }

  // Chooses the route for a finished report. With no endpoint, either because the service is
  // absent or because it returns none, the report goes straight to mail; otherwise it is uploaded
  // and the outcome decides what comes next.
  void deliver(std::shared_ptr<core_api::BuiltReport> report) {
    const auto endpoint =
        in.services.endpoint ? in.services.endpoint() : std::optional<std::string>{};
    if (!endpoint) return mail(*report);
    runtime::run_in_background(
        in.pool, runtime::Priority::user_initiated, in.main,
        [report, endpoint = *endpoint, settings = in.services.upload] {
          return support::upload(*report, endpoint, settings);
        },
        [self = shared_from_this(), report](std::expected<void, support::UploadError> uploaded) {
          // An upload can end in three ways: confirmed by its id, handed over to mail, or reported
          // as an error that leaves the sheet open for another try.
          switch (support::route_after_upload(uploaded)) {
            case support::SendRoute::upload:
              self->confirm(report->id);
              return;
            case support::SendRoute::mail:
              self->mail(*report);
              return;
            case support::SendRoute::failed:
              // error() may be read only when the upload has no value, so route_after_upload()
              // must answer failed for nothing else.
              self->finish(uploaded.error().message);
              return;
          }
        });
  }

  // Writes the report to the bundle folder and gives the result to the mail service. If writing
  // fails, the sheet stays and shows the error; otherwise it is dismissed, which does nothing if
  // it was closed already.
  void mail(const core_api::BuiltReport& report) {
    auto written = support::write_bundle(report, support::bundle_folder());
    if (!written) return finish(written.error().message);
    sending = false;
    // A closed sheet has a hidden window, which cannot serve as the parent of what the mail
    // service opens, so null is passed then.
    if (in.services.mail) in.services.mail(closed ? nullptr : window, report.id, *written);
    dismiss();
  }

  void confirm(const std::string& id) {
    sending = false;
    show_sending();
    if (closed) return;  // the confirmation belonged to the sheet
    sent = id;
    // The alert can still be open when the sheet's state is gone, so its callback must not keep
    // that state alive or assume it exists.
    std::weak_ptr<Impl> weak = weak_from_this();
    alerts::show("Report sent", "Thank you. Report ID: " + id, closed ? nullptr : window, [weak] {
      auto self = weak.lock();
      if (!self) return;
      self->sent.reset();
      self->dismiss();
    });
  }

  // Ends a failed attempt: the message appears, and Send works again because sending is false
  // before show_sending() runs.
  void finish(std::string message) {
    sending = false;
    error = std::move(message);
    show_sending();
  }

  // Gives the document text as the present choice would send it, anonymized by the core or
  // unchanged. Without a document the result is empty.
  std::string preview_text() const {
    if (!in.inputs.document_text) return {};
    return choices.anonymize ? in.core.anonymize_markdown(*in.inputs.document_text)
                             : *in.inputs.document_text;
  }

  // Opens a window with the document text as it stands at this moment. An open preview is brought
  // to the front and not filled again; a closed one is destroyed, so the next call builds a new
  // one with the choices of that time.
  void open_preview() {
    if (preview) {
      gtk_window_present(preview);
      return;
    }
    preview = GTK_WINDOW(gtk_window_new());
    // Clears the member when the window is destroyed in whatever way, by Done, by the window
    // manager or with its parent. The check at the top of this function and the destructor depend
    // on it.
    g_object_add_weak_pointer(G_OBJECT(preview), reinterpret_cast<gpointer*>(&preview));
    gtk_window_set_title(preview, "Document Preview");
    gtk_window_set_modal(preview, TRUE);
    gtk_window_set_transient_for(preview, window);
    gtk_window_set_destroy_with_parent(preview, TRUE);
    gtk_window_set_default_size(preview, 620, 520);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_ALWAYS);
    GtkWidget* text = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(text), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(text), FALSE);
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(text), TRUE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text), GTK_WRAP_WORD_CHAR);
    for (auto side : {&gtk_text_view_set_left_margin, &gtk_text_view_set_right_margin,
                      &gtk_text_view_set_top_margin, &gtk_text_view_set_bottom_margin})
      side(GTK_TEXT_VIEW(text), 12);
    const std::string shown = preview_text();
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), shown.c_str(),
                             static_cast<int>(shown.size()));
    gtk_widget_set_name(text, "report-preview-text");
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), text);
    gtk_box_append(GTK_BOX(column), scroller);
    GtkWidget* bottom = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    for (auto side :
         {&gtk_widget_set_margin_start, &gtk_widget_set_margin_end, &gtk_widget_set_margin_bottom})
      side(bottom, 12);
    GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_hexpand(space, TRUE);
    gtk_box_append(GTK_BOX(bottom), space);
    GtkWidget* done = gtk_button_new_with_label("Done");
    gtk_widget_add_css_class(done, "suggested-action");
    // The button keeps its own copy of the pointer, so it needs nothing from this object; it can
    // be clicked only while its window exists.
    GtkWindow* self_window = preview;
    rows::on_clicked(done, [self_window] { gtk_window_destroy(self_window); });
    gtk_box_append(GTK_BOX(bottom), done);
    gtk_box_append(GTK_BOX(column), bottom);
    gtk_window_set_child(preview, column);
    gtk_window_set_default_widget(preview, done);
    gtk_window_present(preview);
  }

  // Makes a row with a title and a switch and returns the row. Callers get the switch back as the
  // row's activatable widget, which also lets a click anywhere on the row toggle it.
  GtkWidget* switch_row(const char* title, bool active, std::function<void(bool)> on) {
    GtkWidget* row = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
    GtkWidget* sw = gtk_switch_new();
    // Set before the notify handler is connected, so the starting value does not run the callback
    // while the sheet is still being built.
    gtk_switch_set_active(GTK_SWITCH(sw), active);
    gtk_widget_set_valign(sw, GTK_ALIGN_CENTER);
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), sw);
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), sw);
    rows::on_notify(sw, "notify::active",
                    [sw, on = std::move(on)] { on(gtk_switch_get_active(GTK_SWITCH(sw))); });
    return row;
  }

  // Creates the window and its contents but does not show it or ask for files; present() does
  // both. It cannot be part of the constructor, because weak_from_this() gives an empty pointer
  // until a shared_ptr owns the object.
  void build() {
    window = GTK_WINDOW(gtk_window_new());
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    const std::string heading = support::report_heading(in.inputs.kind);
    gtk_window_set_title(window, heading.c_str());
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_default_size(window, 520, 560);
    if (in.parent) gtk_window_set_transient_for(window, in.parent);
    gtk_window_set_destroy_with_parent(window, TRUE);
    std::weak_ptr<Impl> weak = weak_from_this();
    // Closed by the window manager: the same as Don't Send.
    g_signal_connect_data(
        window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
          // The signal owns a weak pointer on the heap, deleted by the destroy function below when
          // the handler goes away.
          if (auto self = static_cast<std::weak_ptr<Impl>*>(data)->lock()) self->dismiss();
          // Stops GTK's default, which would destroy the window; the state still uses its widgets
          // and destroys it later itself.
          return TRUE;
        }),
        new std::weak_ptr<Impl>(weak),
        +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<Impl>*>(data); },
        GConnectFlags(0));

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 24);
    for (auto side : {&gtk_widget_set_margin_start, &gtk_widget_set_margin_end,
                      &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom})
      side(column, 18);

    GtkWidget* message_group = rows::group(heading.c_str());
    // The core prepares the message for display, so the raw input is not what the sheet shows.
    message = gtk_label_new(in.core.report_message_preview(in.inputs.message).c_str());
    gtk_label_set_xalign(GTK_LABEL(message), 0);
    gtk_label_set_wrap(GTK_LABEL(message), TRUE);
    gtk_label_set_selectable(GTK_LABEL(message), TRUE);
    gtk_widget_set_name(message, "report-message");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(message_group), message);
    gtk_box_append(GTK_BOX(column), message_group);

    include_group = rows::group("Include");
    // The document controls are built only when there is text to include; otherwise their pointers
    // stay null for show_choices() and state() to test.
    if (in.inputs.document_text) {
      GtkWidget* doc = switch_row("The document", choices.include_document, [weak](bool on) {
        if (auto self = weak.lock())
          self->change([on](support::ReportChoices& c) { c.include_document = on; });
      });
      document_switch = adw_action_row_get_activatable_widget(ADW_ACTION_ROW(doc));
      rows::add(include_group, doc);
      anonymize_row = switch_row("Anonymize its text", choices.anonymize, [weak](bool on) {
        if (auto self = weak.lock())
          self->change([on](support::ReportChoices& c) { c.anonymize = on; });
      });
      anonymize_switch = adw_action_row_get_activatable_widget(ADW_ACTION_ROW(anonymize_row));
      rows::add(include_group, anonymize_row);
      GtkWidget* below = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
      gtk_widget_set_margin_top(below, 6);
      gtk_widget_set_margin_bottom(below, 6);
      caption = rows::caption(support::document_caption(choices.anonymize));
      gtk_box_append(GTK_BOX(below), caption);
      preview_button = gtk_button_new_with_label("Preview\u2026");
      gtk_widget_set_halign(preview_button, GTK_ALIGN_START);
      rows::on_clicked(preview_button, [weak] {
        if (auto self = weak.lock()) self->open_preview();
      });
      gtk_box_append(GTK_BOX(below), preview_button);
      adw_preferences_group_add(ADW_PREFERENCES_GROUP(include_group), below);
    }
    // A group's rows come before whatever else it holds: the screenshot and the note get a
    // group of their own, so that they follow the document's caption.
    GtkWidget* more = in.inputs.document_text ? rows::group(nullptr) : include_group;
    // The row exists only when there is a screenshot to offer, and screenshot_switch stays null
    // otherwise.
    if (in.inputs.screenshot) {
      GtkWidget* shot =
          switch_row("A screenshot of the window", choices.include_screenshot, [weak](bool on) {
            if (auto self = weak.lock())
              self->change([on](support::ReportChoices& c) { c.include_screenshot = on; });
          });
      screenshot_switch = adw_action_row_get_activatable_widget(ADW_ACTION_ROW(shot));
      rows::add(more, shot);
    }
    // The note grows from two lines to four, then scrolls; its hint shows while it is empty.
    GtkWidget* note_scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(note_scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(note_scroller), TRUE);
    // Two lines of 20 plus the note's top and bottom margins of 6 each give 52; the maximum of
    // four lines gives 92. A change to those margins needs the same change here.
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(note_scroller), 2 * 20 + 12);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(note_scroller), 4 * 20 + 12);
    note = gtk_text_view_new();
    gtk_widget_set_name(note, "report-note");
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(note), GTK_WRAP_WORD_CHAR);
    for (auto side : {&gtk_text_view_set_left_margin, &gtk_text_view_set_right_margin,
                      &gtk_text_view_set_top_margin, &gtk_text_view_set_bottom_margin})
      side(GTK_TEXT_VIEW(note), 6);
    // Tab moves the focus on to the next control and is not typed into the note.
    gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(note), FALSE);
    gtk_widget_add_css_class(note, "card");
    GtkWidget* note_overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(note_overlay), note);
    note_hint = gtk_label_new("What were you doing? (optional)");
    gtk_widget_add_css_class(note_hint, "dim-label");
    gtk_widget_set_halign(note_hint, GTK_ALIGN_START);
    gtk_widget_set_valign(note_hint, GTK_ALIGN_START);
    gtk_widget_set_margin_start(note_hint, 8);
    gtk_widget_set_margin_top(note_hint, 6);
    // The hint lies over the note, so without this a click on its words would not reach the text
    // view beneath.
    gtk_widget_set_can_target(note_hint, FALSE);
    gtk_overlay_add_overlay(GTK_OVERLAY(note_overlay), note_hint);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(note_scroller), note_overlay);
    gtk_widget_set_margin_top(note_scroller, 6);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(note));
    // Runs at every change of the note and copies the whole text into the choices, so choices.note
    // matches the view at any time, and the hint follows through change().
    rows::on_signal(buffer, "changed", [weak, buffer] {
      auto self = weak.lock();
      if (!self) return;
      GtkTextIter start, end;
      gtk_text_buffer_get_bounds(buffer, &start, &end);
      char* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
      std::string typed = text ? text : "";
      // GTK returns a newly allocated copy, which has to be freed once it is in the string.
      g_free(text);
      self->change([&typed](support::ReportChoices& c) { c.note = std::move(typed); });
    });
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(more), note_scroller);
    gtk_box_append(GTK_BOX(column), include_group);
    // Without a document both names mean the same group, which was added on the line above and
    // must not be added twice.
    if (more != include_group) gtk_box_append(GTK_BOX(column), more);

    GtkWidget* files_group = rows::group("Files in this report");
    // Stays empty here; refresh_files() fills it, first from present().
    files_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_set_name(files_box, "report-files");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(files_group), files_box);
    GtkWidget* also = rows::caption(
        "Also: app, core and system versions. Nothing else, and nothing is sent until you "
        "press Send.");
    gtk_widget_set_margin_top(also, 6);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(files_group), also);
    gtk_box_append(GTK_BOX(column), files_group);

    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), column);

    GtkWidget* bottom = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    for (auto side : {&gtk_widget_set_margin_start, &gtk_widget_set_margin_end,
                      &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom})
      side(bottom, 12);
    spinner = gtk_spinner_new();
    gtk_widget_set_visible(spinner, FALSE);
    gtk_box_append(GTK_BOX(bottom), spinner);
    error_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_append(GTK_BOX(error_row), gtk_image_new_from_icon_name("dialog-warning-symbolic"));
    error_label = gtk_label_new("");
    gtk_widget_set_name(error_label, "report-error");
    gtk_label_set_xalign(GTK_LABEL(error_label), 0);
    gtk_label_set_wrap(GTK_LABEL(error_label), TRUE);
    gtk_label_set_lines(GTK_LABEL(error_label), 2);
    gtk_label_set_ellipsize(GTK_LABEL(error_label), PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(GTK_LABEL(error_label), 30);
    gtk_box_append(GTK_BOX(error_row), error_label);
    gtk_widget_add_css_class(error_row, "error");
    gtk_widget_set_visible(error_row, FALSE);
    gtk_widget_set_hexpand(error_row, TRUE);
    gtk_box_append(GTK_BOX(bottom), error_row);
    GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // An expanding filler keeps the buttons at the right edge even while the error row is hidden.
    gtk_widget_set_hexpand(space, TRUE);
    gtk_box_append(GTK_BOX(bottom), space);
    GtkWidget* dont = gtk_button_new_with_label("Don't Send");
    dont_send = dont;
    rows::on_clicked(dont, [weak] {
      if (auto self = weak.lock()) self->dismiss();
    });
    gtk_box_append(GTK_BOX(bottom), dont);
    send = gtk_button_new_with_label("Send");
    gtk_widget_add_css_class(send, "suggested-action");
    rows::on_clicked(send, [weak] {
      if (auto self = weak.lock()) self->start_send();
    });
    gtk_box_append(GTK_BOX(bottom), send);

    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(outer), scroller);
    gtk_box_append(GTK_BOX(outer), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
    gtk_box_append(GTK_BOX(outer), bottom);
    gtk_window_set_child(window, outer);

    // Escape is Don't Send; Return is Send, except in the note, where it breaks the line.
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                         gtk_callback_action_new(
                             +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
                               // data is the Don't Send button, so Escape takes the same path as a
                               // click on it.
                               g_signal_emit_by_name(data, "clicked");
                               return TRUE;
                             },
                             dont, nullptr)));
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
    // Before the focused button takes it, so that Return sends from anywhere but the note.
    GtkEventController* returns = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(returns, GTK_PHASE_CAPTURE);
    g_signal_connect(returns, "key-pressed",
                     G_CALLBACK(+[](GtkEventControllerKey*, guint key, guint, GdkModifierType mods,
                                    gpointer data) -> gboolean {
                       auto* self = static_cast<Impl*>(data);
                       // Return with Control, Alt or Shift is passed on untouched, as is every
                       // other key.
                       if ((key != GDK_KEY_Return && key != GDK_KEY_KP_Enter) ||
                           (mods & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SHIFT_MASK)))
                         return FALSE;
                       // In the note the key goes on to the text view, which breaks the line.
                       if (gtk_window_get_focus(self->window) == self->note) return FALSE;
                       if (gtk_widget_get_sensitive(self->send)) self->start_send();
                       // Counts as handled even when Send is disabled, so Return during a send
                       // does not press whatever button has the focus.
                       return TRUE;
                     }),
                     this);
    gtk_widget_add_controller(GTK_WIDGET(window), returns);
    // Applies the starting choices to the finished widgets; it needs all of them, so it comes
    // last.
    show_choices();
  }
};

// Two steps, because build() needs the shared_ptr to own the state before it can hand out weak
// pointers.
ReportSheet::ReportSheet(In in) : impl_(std::make_shared<Impl>(std::move(in))) { impl_->build(); }

ReportSheet::~ReportSheet() = default;

// Shows the window, puts the focus on Send and loads the file list, which build() left empty.
// Presenting the sheet again asks the core again.
void ReportSheet::present() {
  gtk_window_present(impl_->window);
  // Not the selectable message, which would show selected whole.
  gtk_window_set_focus(impl_->window, impl_->send);
  // Clears a selection that the label may have made when it briefly had the focus.
  gtk_label_select_region(GTK_LABEL(impl_->message), 0, 0);
  impl_->refresh_files();
}

GtkWindow* ReportSheet::window() const { return impl_->window; }

// Describes the sheet for tests, from both the stored state and the live widgets. Controls that
// were not built for this report appear as null or false.
nlohmann::json ReportSheet::state() const {
  const Impl& s = *impl_;
  nlohmann::json files = nlohmann::json::array();
  for (const auto& f : s.files)
    files.push_back({{"name", f.name}, {"bytes", f.bytes}, {"size", support::byte_count(f.bytes)}});
  // is_sensitive() takes the parents into account. With the document switched off, the anonymize
  // row is disabled and its switch reports false, although the switch itself was never disabled.
  const auto switch_state = [](GtkWidget* sw) {
    return sw ? nlohmann::json{{"active", gtk_switch_get_active(GTK_SWITCH(sw)) == TRUE},
                               {"sensitive", gtk_widget_is_sensitive(sw) == TRUE}}
              : nlohmann::json(nullptr);
  };
  nlohmann::json preview = nullptr;
  if (s.preview) {
    // Follows the layout made in open_preview(): the column is the window's child and the scroller
    // is its first child. Reordering those widgets there breaks this lookup.
    GtkWidget* scroller = gtk_widget_get_first_child(gtk_window_get_child(s.preview));
    GtkWidget* text = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(scroller));
    // A scrolled window puts a viewport around a child that cannot scroll by itself. A text view
    // can, so this step matters only if the child is ever wrapped.
    if (GTK_IS_VIEWPORT(text)) text = gtk_viewport_get_child(GTK_VIEWPORT(text));
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    char* t = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    preview = t ? t : "";
    g_free(t);
  }
  return {
      {"title", gtk_window_get_title(s.window) ? gtk_window_get_title(s.window) : ""},
      {"visible", s.window && gtk_widget_get_visible(GTK_WIDGET(s.window))},
      {"kind", s.in.inputs.kind},
      {"document", switch_state(s.document_switch)},
      {"anonymize", switch_state(s.anonymize_switch)},
      {"screenshot", switch_state(s.screenshot_switch)},
      {"caption", s.caption && gtk_widget_get_visible(s.caption)
                      ? nlohmann::json(gtk_label_get_text(GTK_LABEL(s.caption)))
                      : nlohmann::json(nullptr)},
      {"previewButton", s.preview_button && gtk_widget_get_visible(s.preview_button)},
      {"note", s.choices.note},
      {"files", files},
      {"fileRefreshes", s.file_refreshes},
      {"sending", s.sending},
      {"error", s.error ? nlohmann::json(*s.error) : nlohmann::json(nullptr)},
      {"sent", s.sent ? nlohmann::json(*s.sent) : nlohmann::json(nullptr)},
      {"preview", preview},
      {"bounds",
       {{"send", bounds(s.send)},
        {"dontSend", bounds(s.dont_send)},
        {"preview", bounds(s.preview_button)},
        {"document", bounds(s.document_switch)},
        {"anonymize", bounds(s.anonymize_switch)},
        {"note", bounds(s.note)}}},
  };
}

// Builds the strip that offers a report, with one button to review it and one to put it off. It
// only passes on the two callbacks: neither button hides the strip, so whoever handles them has to
// call show() with no value.
ReportOfferBar::ReportOfferBar(std::function<void()> review, std::function<void()> dismiss) {
  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_name(box_, "report-offer");
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  for (auto side : {&gtk_widget_set_margin_start, &gtk_widget_set_margin_end}) side(row, 14);
  for (auto side : {&gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom}) side(row, 10);
  gtk_box_append(GTK_BOX(box_), row);
  gtk_box_append(GTK_BOX(box_), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
  GtkWidget* icon = gtk_image_new_from_icon_name("dialog-warning-symbolic");
  gtk_widget_add_css_class(icon, "dim-label");
  gtk_accessible_update_state(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
  gtk_widget_set_valign(icon, GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(row), icon);
  GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_widget_set_valign(lines, GTK_ALIGN_CENTER);
  gtk_widget_set_hexpand(lines, TRUE);
  gtk_widget_set_margin_end(lines, 12);
  title_ = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(title_), 0);
  gtk_widget_add_css_class(title_, "heading");
  message_ = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(message_), 0);
  gtk_label_set_single_line_mode(GTK_LABEL(message_), TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(message_), PANGO_ELLIPSIZE_END);
  gtk_widget_add_css_class(message_, "caption");
  gtk_widget_add_css_class(message_, "dim-label");
  gtk_box_append(GTK_BOX(lines), title_);
  gtk_box_append(GTK_BOX(lines), message_);
  gtk_box_append(GTK_BOX(row), lines);
  GtkWidget* not_now = gtk_button_new_with_label("Not Now");
  not_now_ = not_now;
  gtk_widget_set_valign(not_now, GTK_ALIGN_CENTER);
  rows::on_clicked(not_now, std::move(dismiss));
  gtk_box_append(GTK_BOX(row), not_now);
  GtkWidget* review_button = gtk_button_new_with_label("Review Report\u2026");
  review_ = review_button;
  gtk_widget_set_valign(review_button, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(review_button, "suggested-action");
  rows::on_clicked(review_button, std::move(review));
  gtk_box_append(GTK_BOX(row), review_button);
  // Hidden until show() receives something to offer.
  gtk_widget_set_visible(box_, FALSE);
}

// Takes the kind and the message of a problem, or no value to hide the strip. The kind is turned
// into a title by offer_title(), and the message is shown as it is.
void ReportOfferBar::show(
    const std::optional<std::pair<std::string, std::string>>& kind_and_message) {
  gtk_widget_set_visible(box_, kind_and_message.has_value());
  // The old texts stay in the labels while hidden; state() answers null then, so they are not
  // reported.
  if (!kind_and_message) return;
  gtk_label_set_text(GTK_LABEL(title_), offer_title(kind_and_message->first).c_str());
  // One line: the label's single-line mode shows line breaks as spaces.
  gtk_label_set_text(GTK_LABEL(message_), kind_and_message->second.c_str());
}

// Answers null while nothing is offered. Visible and mapped can differ: the strip may be switched
// on while the window around it is not on screen, and the button bounds are null in that case.
nlohmann::json ReportOfferBar::state() const {
  if (!gtk_widget_get_visible(box_)) return nullptr;
  return {{"title", gtk_label_get_text(GTK_LABEL(title_))},
          {"message", gtk_label_get_text(GTK_LABEL(message_))},
          {"mapped", gtk_widget_get_mapped(box_) == TRUE},
          {"review", bounds(review_)},
          {"notNow", bounds(not_now_)}};
}

}  // namespace quarnel::app::gtk

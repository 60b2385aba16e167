/*
 * Follows one file on disk and tells its owner, through optional hooks, when to reread it, when it
 * goes missing or returns, and when its path changes. A file monitor feeds the event handler,
 * which checks the disk before it believes that the file is gone. The path, the missing flag and
 * the monitor change together on a rename.
 */
#include "live_document.hpp"

#include <sys/stat.h>

#include <giomm/file.h>

#include "quarnel/app/log.hpp"

namespace quarnel::app {

LiveDocument::LiveDocument(std::string path, Hooks hooks) : path_(std::move(path)), hooks_(std::move(hooks)) {
    // Set directly, so a file missing from the start is visible through missing() but doesn't call
    // missing_changed.
    missing_ = !exists();
    watch();
}

LiveDocument::~LiveDocument() {
    if (monitor_) monitor_->cancel();
}

// Any stat failure counts as missing, a dangling symbolic link included.
bool LiveDocument::exists() const {
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0;
}

// A monitor is tied to one path, so this runs again after a rename and cancels the old one first.
void LiveDocument::watch() {
    if (monitor_) monitor_->cancel();
    try {
        // WATCH_MOVES has moves reported as RENAMED, MOVED_IN and MOVED_OUT instead of as separate
        // deletions and creations.
        monitor_ = Gio::File::create_for_path(path_)->monitor_file(Gio::FileMonitorFlags::WATCH_MOVES);
        monitor_->set_rate_limit(50);
        monitor_->signal_changed().connect(sigc::mem_fun(*this, &LiveDocument::on_event));
    } catch (const Glib::Error& e) {
        // Without a monitor the window still shows the document; it just does not follow it.
        log::live_reload.error("Couldn't watch a document: {}", e.what());
        monitor_.reset();
    }
}

// Calls the hook only on a real change, so repeated events are harmless.
void LiveDocument::set_missing(bool missing) {
    if (missing == missing_) return;
    missing_ = missing;
    if (hooks_.missing_changed) hooks_.missing_changed(missing);
}

void LiveDocument::on_event(const Glib::RefPtr<Gio::File>& file, const Glib::RefPtr<Gio::File>& other,
                            Gio::FileMonitor::Event event) {
    using E = Gio::FileMonitor::Event;
    const std::string name = file ? file->get_path() : std::string();
    const std::string other_name = other ? other->get_path() : std::string();
    switch (event) {
    case E::RENAMED:
        if (other_name == path_) {
            // Another file saved over ours (the usual atomic save).
            set_missing(false);
            if (hooks_.changed) hooks_.changed();
        } else if (name == path_ && !other_name.empty() && !exists()) {
            path_ = other_name;
            watch();
            if (hooks_.renamed) hooks_.renamed(path_);
            if (hooks_.changed) hooks_.changed();
        }
        return;
    case E::DELETED:
    case E::MOVED_OUT:
        // The event may arrive after a replacement has been written, so the disk decides.
        if (!exists()) set_missing(true);
        return;
    case E::CREATED:
    case E::MOVED_IN:
        if (exists()) {
            set_missing(false);
            if (hooks_.changed) hooks_.changed();
        }
        return;
    case E::CHANGES_DONE_HINT:
    case E::ATTRIBUTE_CHANGED:
        if (hooks_.changed) hooks_.changed();
        return;
    default:
        return;
    }
}

}  // namespace quarnel::app

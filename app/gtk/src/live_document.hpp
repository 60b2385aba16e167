#pragma once
// Watches the shown document's file: changes in place or by an atomic save, its removal
// and return, and a rename within its folder (the window follows the new name).

#include <functional>
#include <string>

#include <giomm/filemonitor.h>

namespace quarnel::app {

class LiveDocument {
public:
    struct Hooks {
        std::function<void()> changed;                        // read the file again
        std::function<void(bool missing)> missing_changed;
        std::function<void(const std::string& path)> renamed;  // now lives under this path
    };

    LiveDocument(std::string path, Hooks hooks);
    ~LiveDocument();
    LiveDocument(const LiveDocument&) = delete;
    LiveDocument& operator=(const LiveDocument&) = delete;

    const std::string& path() const { return path_; }
    bool missing() const { return missing_; }

private:
    void watch();
    void on_event(const Glib::RefPtr<Gio::File>& file, const Glib::RefPtr<Gio::File>& other,
                  Gio::FileMonitor::Event event);
    void set_missing(bool missing);
    bool exists() const;

    std::string path_;
    Hooks hooks_;
    bool missing_ = false;
    Glib::RefPtr<Gio::FileMonitor> monitor_;
};

}  // namespace quarnel::app

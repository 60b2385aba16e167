#pragma once
// The web view behind one mockup window, locked down to its folder: an ephemeral network
// session, no windows opened by the page, every permission request denied, no media
// streams, no file addresses. The page and its files come only through the "qnmock" scheme
// under this viewer's own token; content rules block every web load but the hosts the
// reader allowed for this viewer, and a script in every frame reports the hosts the page
// was refused. A click on a web link waits for the reader's answer instead of leaving.
// Nothing allowed outlives the viewer. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace quarnel::app::webkit {

class MockupViewer {
 public:
  static constexpr std::size_t kMaxBlockedHosts = 20;
  // What the view shows changed: the blocked hosts, a link waiting, the rules failing.
  using Changed = std::function<void()>;

  MockupViewer(std::string folder, std::string page, Changed changed);
  ~MockupViewer();
  MockupViewer(const MockupViewer&) = delete;
  MockupViewer& operator=(const MockupViewer&) = delete;

  GtkWidget* widget() const;
  WebKitWebView* web_view() const;
  const std::string& page() const { return page_; }
  const std::string& token() const { return token_; }
  // The page's "qnmock" address; none when it is not a file inside the folder.
  std::optional<std::string> page_url() const;

  // Installs the rules, then loads the page; once.
  void load();
  // Allows every blocked host for this viewer, installs fresh rules and reloads.
  void allow_blocked();

  const std::vector<std::string>& blocked_hosts() const { return blocked_; }
  const std::set<std::string>& allowed_hosts() const { return allowed_; }
  const std::optional<std::string>& leaving_link() const { return leaving_; }
  void clear_leaving_link();
  // What the page's navigation and its script report: a web link the reader clicked, which
  // waits for an answer; a host the page was refused (vetted, at most 20 kept).
  void link_clicked(const std::string& uri);
  void host_reported(const std::string& posted);
  bool failed() const { return failed_; }
  // Runs a function body in the page's main frame (awaiting what it returns) and hands back
  // its result as JSON, or the exception's text; for the test interface.
  void run_script(const std::string& body, std::function<void(bool ok, std::string json)> done);
  std::int64_t rules_generation() const { return generation_; }
  // When the viewer was made and when its page first finished loading, on the monotonic
  // clock in microseconds; 0 before that, for the benchmark.
  std::int64_t made_at() const { return made_at_; }
  std::int64_t loaded_at() const;

  struct State;

 private:
  void install_rules(std::function<void(bool)> done);
  void notify();

  std::string folder_;
  std::string page_;
  std::string token_;
  Changed changed_;
  std::shared_ptr<State> state_;
  std::vector<std::string> blocked_;
  std::set<std::string> allowed_;
  std::optional<std::string> leaving_;
  std::int64_t generation_ = 0;
  bool failed_ = false;
  bool loaded_ = false;
  std::int64_t made_at_ = 0;
};

// Whether a file is an HTML mockup page: its extension, in any case, is "html" or "htm".
bool is_mockup(const std::string& path);

}  // namespace quarnel::app::webkit

/*
 * Routes a link text to a remote copy, a web document, a question to the reader or a refusal, and
 * shows the copy that results. The policy decides the route, `routed` acts on it, the open flow
 * fetches the copy and `show` hands it to a document or folder window. Dialogs, clipboard reads
 * and fetches answer later, so their callbacks hold a weak pointer to `alive_` and test it before
 * touching this object. The source registry is lent to the copies from the constructor until the
 * destructor.
 */
#include "studio_remote.hpp"

#include <utility>

#include "quarnel/app/alerts.hpp"
#include "quarnel/app/open_url_sheet.hpp"
#include "quarnel/app/remote_accounts.hpp"
#include "quarnel/app/web_document.hpp"
#include "quarnel/app/log.hpp"
#include "studio_mirrors.hpp"

namespace quarnel::app::studio {

namespace {

constexpr runtime::log::Category kRemoteLog{"remote"};

// The rules keep a reference to `core` for as long as the policy that holds them lives.
remote::LinkRules rules_of(core_api::CoreApi& core, forge::Endpoints endpoints) {
  remote::LinkRules r;
  r.parse = [&core](const std::string& url, const std::vector<std::string>& hosts) {
    return core.parse_remote_link(url, hosts);
  };
  r.normalize = [&core](const std::string& host) { return core.normalize_host(host); };
  r.endpoints = std::move(endpoints);
  return r;
}

}  // namespace

// `s_` is declared before `policy_` and so is ready first. The policy must read `s_.core` and
// `s_.endpoints`, because `services` has already been moved from by then.
StudioRemote::StudioRemote(Services services)
    : s_(std::move(services)), policy_(rules_of(s_.core, s_.endpoints)) {
  // The accounts are passed as a function, not a list: the token store is made on first use, and
  // each call reads the accounts as they are then.
  sources_ =
      std::make_unique<remote::RemoteSources>(s_.copies, policy_, [this] { return accounts(); });
  flow_ = std::make_unique<remote::RemoteOpenFlow>(s_.copies, *sources_, policy_,
                                                   [this] { return accounts(); });
  s_.copies.set_sources(sources_.get());
}

StudioRemote::~StudioRemote() {
  *alive_ = false;
  // The copies hold a plain pointer to the registry. It is cleared in the destructor's body,
  // before the members, and with them the registry, are destroyed.
  s_.copies.set_sources(nullptr);
}

// With no token store to be had, the list is empty and links are handled as without accounts.
std::vector<forge::ForgeAccount> StudioRemote::accounts() const {
  forge::ForgeTokens* tokens = s_.tokens ? s_.tokens() : nullptr;
  return tokens ? tokens->accounts() : std::vector<forge::ForgeAccount>{};
}

std::vector<std::string> StudioRemote::gitlab_hosts() const {
  return forge_clients::RemoteAccounts::known_gitlab_hosts(s_.defaults, accounts());
}

void StudioRemote::refused() {
  if (s_.alert)
    s_.alert(std::string(remote::RemoteOpenPolicy::kInvalidTitle),
             std::string(remote::RemoteOpenPolicy::kInvalidMessage));
}

void StudioRemote::open(const std::string& text) {
  auto step = policy_.route(text, gitlab_hosts());
  if (auto* route = std::get_if<remote::Route>(&step)) return routed(*route);
  auto question = std::get<remote::GitLabQuestion>(std::move(step));
  // Copied out first, since the question itself is moved into the callback within the same call.
  const std::string host = question.authority;
  std::weak_ptr<bool> alive = alive_;
  gtk::alerts::ask("Is " + host + " a GitLab server?",
                   "Quarnel Studio reads repositories from GitHub and GitLab. If this is not a "
                   "GitLab server, the link opens as a single document.",
                   {"GitLab", "Not GitLab", "Cancel"}, {},
                   [this, alive, question = std::move(question)](int chosen) {
                     if (alive.expired()) return;
                     // Button 0 answers yes and button 1 answers no. For Cancel, or any other
                     // value, the answer stays empty, which the policy can tell from a no.
                     std::optional<bool> answer;
                     if (chosen == 0) answer = true;
                     if (chosen == 1) answer = false;
                     routed(policy_.answer(question, answer));
                   });
}

// A text that does not parse, is not https or has no host is dropped without a message. The same
// happens when no `confirm` hook is set, so a link from outside is not opened unasked.
void StudioRemote::open_from_outside(const std::string& url) {
  const auto parts = remote::link_parts(remote::trim_link(url));
  if (!parts || parts->scheme != "https" || parts->host.empty()) return;
  std::weak_ptr<bool> alive = alive_;
  auto go = [this, alive, url](bool yes) {
    if (yes && !alive.expired()) open(url);
  };
  if (!confirm) return;
  confirm(remote::web_document::confirm_title(parts->text),
          remote::web_document::confirm_detail(parts->text), "Open", std::move(go));
}

// Answers true only when the text leads straight to a remote copy. A web link, an invalid one or
// one that would need the GitLab question gives false with no dialog shown, so the caller can
// still treat the text as ordinary text.
bool StudioRemote::open_if_forge_link(const std::string& text) {
  if (gtk::open_url_sheet::prefill(text).empty()) return false;
  auto step = policy_.route(text, gitlab_hosts());
  auto* route = std::get_if<remote::Route>(&step);
  if (!route || route->kind != remote::Route::Kind::remote) return false;
  routed(*route);
  return true;
}

void StudioRemote::routed(const remote::Route& route) {
  using K = remote::Route::Kind;
  switch (route.kind) {
    case K::invalid:
      return refused();
    case K::cancelled:
      return;
    case K::web:
      if (open_web_document) return open_web_document(route.url);
      return refused();
    case K::remote:
      break;
  }
  // Reached by remote routes alone, as the other kinds have returned above.
  if (route.new_gitlab_host)
    forge_clients::RemoteAccounts::remember_gitlab_host(*route.new_gitlab_host, s_.defaults);
  open_link(route.link);
}

void StudioRemote::open_link(const core_api::RemoteLinkRecord& link) {
  std::weak_ptr<bool> alive = alive_;
  // An outcome that is neither `show` nor `alert` ends quietly.
  flow_->open(link, [this, alive](remote::RemoteOpenFlow::Outcome outcome) {
    if (alive.expired()) return;
    using O = remote::RemoteOpenFlow::Outcome::Kind;
    if (outcome.kind == O::show) return show(outcome.mirror);
    if (outcome.kind == O::alert && s_.alert) s_.alert(outcome.title, outcome.message);
  });
}

void StudioRemote::show(const mirrors::RemoteMirror& mirror) {
  const files::Url open = mirror.open_url();
  if (mirror.is_file()) {
    if (s_.open_document) s_.open_document(open.path());
    return;
  }
  // The folder opens on a first page picked with the core's test for listed documents, and with
  // the comparison that the mirror's link starts from.
  auto target = model::FolderTarget::make(
      files::Url::directory(open.path()),
      remote::RemoteOpenFlow::first_page(mirror, [this](const std::vector<std::string>& relative) {
        return s_.core.mirror_is_listed_document(relative);
      }));
  target.compare = remote::RemoteOpenFlow::starting_comparison(mirror);
  kRemoteLog.info("Showing a copy of {}", runtime::log::Private{mirror.link.project});
  if (s_.present_folder) s_.present_folder(target);
}

void StudioRemote::run_open_url_sheet(GtkWindow* parent) {
  GdkDisplay* display = gdk_display_get_default();
  // Carries what the plain callback function below needs, since it cannot capture anything.
  struct Read {
    StudioRemote* self;
    std::weak_ptr<bool> alive;
    GtkWindow* parent;
  };
  // With no display there is no clipboard to read, so the sheet opens at once and empty.
  if (!display) {
    std::weak_ptr<bool> alive = alive_;
    gtk::open_url_sheet::run(parent, {}, [this, alive](std::string link) {
      if (!alive.expired()) open(link);
    });
    return;
  }
  gdk_clipboard_read_text_async(
      gdk_display_get_clipboard(display), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes the heap object back, so it is freed on each way out of the callback.
        std::unique_ptr<Read> read(static_cast<Read*>(data));
        char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
        std::optional<std::string> copied;
        if (text) copied = text;
        g_free(text);
        // Tested before `self` is used: the read may finish after this object is gone.
        if (read->alive.expired()) return;
        StudioRemote& self = *read->self;
        std::weak_ptr<bool> alive = self.alive_;
        gtk::open_url_sheet::run(read->parent, gtk::open_url_sheet::prefill(copied),
                                 [&self, alive](std::string link) {
                                   if (!alive.expired()) self.open(link);
                                 });
      },
      new Read{this, alive_, parent});
}

gtk::RemoteSourceServices StudioRemote::source_services() {
  gtk::RemoteSourceServices out;
  out.sources = sources_.get();
  // The three stores are asked for at each call. If one can't be had, the answer is an empty
  // ReadAs.
  out.read_as = [this](const core_api::RemoteLinkRecord& link) {
    forge::ForgeTokens* tokens = s_.tokens ? s_.tokens() : nullptr;
    forge::AccountRouting* routing = s_.routing ? s_.routing() : nullptr;
    const forge::ForgeHost* hosts = s_.hosts ? s_.hosts() : nullptr;
    if (!tokens || !routing || !hosts) return forge_clients::RemoteAccounts::ReadAs{};
    return forge_clients::RemoteAccounts(*hosts).read_as(link, *tokens, *routing);
  };
  out.read = [this](const core_api::RemoteLinkRecord& link, const forge::ForgeAccount& account) {
    if (forge::AccountRouting* routing = s_.routing ? s_.routing() : nullptr)
      forge_clients::RemoteAccounts::read(link, account, *routing);
  };
  // The star needs both hooks, and they are copied here, so hooks set later do not reach services
  // already handed out.
  if (is_favorite && toggle_favorite) {
    out.is_favorite = is_favorite;
    out.toggle_favorite = toggle_favorite;
  }
  return out;
}

}  // namespace quarnel::app::studio

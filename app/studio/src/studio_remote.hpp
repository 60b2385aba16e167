#pragma once
// The application's front door for links that point outside the computer: a GitHub or
// GitLab link opens as a remote copy in a folder or document window, with its source bar;
// any other HTTPS link goes to the web documents. File > Open URL…, the links other
// programs send and a copied lone link all come here.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/folder_target.hpp"
#include "quarnel/app/forge_tokens.hpp"
#include "quarnel/app/remote_open_flow.hpp"
#include "quarnel/app/remote_source_bar.hpp"

namespace quarnel::app::studio {

class StudioMirrors;

class StudioRemote {
 public:
  struct Services {
    core_api::CoreApi& core;
    settings::DefaultsStore& defaults;
    StudioMirrors& copies;
    forge::Endpoints endpoints;
    // Made on first use; none when the keyring can't be reached.
    std::function<forge::ForgeTokens*()> tokens;
    std::function<forge::AccountRouting*()> routing;
    std::function<const forge::ForgeHost*()> hosts;
    std::function<void(const std::string& path)> open_document;
    // False: the folder is missing (the registry said so to the reader).
    std::function<void(const model::FolderTarget& target)> present_folder;
    std::function<void(const std::string& title, const std::string& detail)> alert;
  };
  explicit StudioRemote(Services services);
  ~StudioRemote();

  // A link text: routed, asked about, opened or refused with an alert.
  void open(const std::string& text);
  // A link from another program: the reader confirms the download first.
  void open_from_outside(const std::string& url);
  // A copied text that is one link into a code host opens as its copy: true when it was.
  bool open_if_forge_link(const std::string& text);
  // Asks before anything is downloaded on behalf of a link.
  std::function<void(const std::string& title, const std::string& detail, const std::string& button,
                     std::function<void(bool)> done)>
      confirm;
  // File > Open URL…: the dialog, prefilled from a copied link.
  void run_open_url_sheet(GtkWindow* parent);
  // A copy shown as its kind asks: a file in a document window, else its folder.
  void show(const mirrors::RemoteMirror& mirror);
  // A forge link already parsed (a favorite's): its copy opened and shown, or the failure
  // told.
  void open_link(const core_api::RemoteLinkRecord& link);
  // A link that is not a forge link, fetched and opened as a web document; none: the reader
  // is told the link can't be opened.
  std::function<void(const std::string& url)> open_web_document;

  remote::RemoteSources& sources() { return *sources_; }
  remote::RemoteOpenFlow& flow() { return *flow_; }
  const remote::RemoteOpenPolicy& policy() const { return policy_; }
  // What the windows' source bars are made with.
  gtk::RemoteSourceServices source_services();
  // The star of the source bars; none shows no star. Set before the first window.
  std::function<bool(const files::Url&)> is_favorite;
  std::function<void(const files::Url&, bool is_folder)> toggle_favorite;

 private:
  std::vector<forge::ForgeAccount> accounts() const;
  std::vector<std::string> gitlab_hosts() const;
  void routed(const remote::Route& route);
  void refused();

  Services s_;
  remote::RemoteOpenPolicy policy_;
  std::unique_ptr<remote::RemoteSources> sources_;
  std::unique_ptr<remote::RemoteOpenFlow> flow_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::studio

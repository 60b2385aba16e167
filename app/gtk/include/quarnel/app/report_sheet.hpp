#pragma once
// The problem-report sheet over a document window: what the report will hold, the reader's
// choices of what goes in, and Send, which uploads it to the report service or drafts a mail
// with it attached. Nothing leaves the machine before Send. Also the bar that offers a
// report after something failed.

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/report_sheet_model.hpp"

namespace quarnel::app::gtk {

// What every report sheet of the process shares.
struct ReportServices {
  // The service reports are posted to; none mails them.
  std::function<std::optional<std::string>()> endpoint;
  support::UploadSettings upload;
  // "app", "core" and "system".
  std::function<support::Versions()> versions;
  // A mail to the support address with the bundle attached, else the file shown in the file
  // manager.
  std::function<void(GtkWindow* parent, const std::string& id, const std::filesystem::path& zip)>
      mail;
};

class ReportSheet {
 public:
  struct In {
    GtkWindow* parent = nullptr;
    core_api::CoreApi& core;
    runtime::Executor& main;
    runtime::BackgroundPool& pool;
    const ReportServices& services;
    support::ReportInputs inputs;
    // Closes the sheet: its owner drops it (later, from the main loop).
    std::function<void()> dismiss;
  };
  explicit ReportSheet(In in);
  ~ReportSheet();
  ReportSheet(const ReportSheet&) = delete;
  ReportSheet& operator=(const ReportSheet&) = delete;

  void present();
  GtkWindow* window() const;
  nlohmann::json state() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// The offer's bar: "Export failed. Send a report?" (or the general title), the failure's
// message on one line, "Not Now" and "Review Report…".
class ReportOfferBar {
 public:
  ReportOfferBar(std::function<void()> review, std::function<void()> dismiss);
  GtkWidget* widget() const { return box_; }
  // Shows the offer, or hides the bar without one.
  void show(const std::optional<std::pair<std::string, std::string>>& kind_and_message);
  nlohmann::json state() const;

 private:
  GtkWidget* box_ = nullptr;
  GtkWidget* title_ = nullptr;
  GtkWidget* message_ = nullptr;
  GtkWidget* review_ = nullptr;
  GtkWidget* not_now_ = nullptr;
};

// The bar's title for an offer of this kind.
std::string offer_title(const std::string& kind);

}  // namespace quarnel::app::gtk

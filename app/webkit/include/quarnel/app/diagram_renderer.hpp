#pragma once
// The document's charts as finished pictures for the exports and printing. Only the page's
// script can draw Mermaid and Vega-Lite, so one web view that is never shown loads the
// export page once and draws each chart in turn; every render is kept in the core's cache
// under the chart's hash, so a chart drawn once is never drawn again. Main executor only.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/executor.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace quarnel::app::webkit {

class PreviewWebContext;

class DiagramRenderer {
 public:
  struct Services {
    runtime::Executor& main;
    runtime::BackgroundPool& pool;
    core_api::CoreApi& core;
    PreviewWebContext& context;
  };
  DiagramRenderer(Services services, std::string cache_folder);
  ~DiagramRenderer();
  DiagramRenderer(const DiagramRenderer&) = delete;
  DiagramRenderer& operator=(const DiagramRenderer&) = delete;

  // The charts that could be drawn, in the order of `sources`; one that fails or does not
  // settle within the bound is left out. Never fails; an empty list loads nothing.
  using Done = std::function<void(std::vector<core_api::RenderedDiagram>)>;
  void render(std::vector<core_api::DiagramSource> sources, Done done);

  const std::string& cache_folder() const { return cache_folder_; }
  // "diagrams" in the user's cache folder for the app.
  static std::string default_cache_folder();
  // The hidden page may only ever be the export page.
  static bool allows(std::string_view uri);

  // How long one chart may take before it is left out and the page made again.
  void set_render_bound(std::chrono::milliseconds bound) { bound_ = bound; }
  std::size_t web_views_made() const { return views_made_; }

 private:
  struct Job;
  struct Page;
  void next(const std::shared_ptr<Job>& job);
  void draw(const std::shared_ptr<Job>& job);
  void when_loaded(std::function<void()> then);
  void finish_loading(const Page* page);
  void drop_page();

  Services s_;
  std::string cache_folder_;
  std::chrono::milliseconds bound_{30'000};
  std::unique_ptr<Page> page_;
  std::size_t views_made_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::webkit

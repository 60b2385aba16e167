#pragma once
// What showing content asks of the web view after its page crashed: load the page again,
// turn diagrams back on, or nothing.

namespace quarnel::app::page_bridge {

enum class PreviewRecovery { none, restart_page, enable_diagrams };

}  // namespace quarnel::app::page_bridge

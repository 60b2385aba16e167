#pragma once
// A page for tests: records every call, answers with scripted replies, and delivers page
// messages through the same acceptance and decoding as the web view's bridge.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/page_bridge.hpp"
#include "quarnel/app/page_message.hpp"

namespace quarnel::app {

class FakePage final : public PageBridge {
public:
    void run(const PageCall& call, std::function<void(PageResult)> done) override;

    // Replies by method; a method without one answers undefined. `on_call` wins when set.
    std::map<PageMethod, PageResult> replies;
    std::function<PageResult(const PageCall&)> on_call;
    // When true, completions wait for finish_calls(), as a busy page would make them.
    bool hold_replies = false;
    std::size_t finish_calls();

    const std::vector<PageCall>& calls() const { return calls_; }
    // The method names of the calls, in order.
    std::vector<std::string> methods() const;
    // The calls of one method, in order.
    std::vector<PageCall> calls_of(PageMethod m) const;
    std::size_t count(PageMethod m) const;
    void clear_calls() { calls_.clear(); }

    // Receives what a delivered message decodes to.
    std::function<void(const PageMessage&)> on_message;
    // Posts a message body as JSON text from a frame; answers whether it was handed on.
    bool deliver(std::string_view json_text, const FrameFacts& frame = {true, std::string(page_limits::kScheme)});

    // The bytes a snapshot of the page gives.
    std::string snapshot_png = std::string("\x89PNG\r\n\x1a\n", 8);

private:
    std::vector<PageCall> calls_;
    std::vector<std::function<void()>> held_;
};

}  // namespace quarnel::app

#pragma once
// Answers of the preview scheme: the status, "Cache-Control: no-store" so the web view
// keeps nothing, and the page's content security policy as a header.

#include <string>

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace quarnel::app::webkit::scheme_response {

void ok(WebKitURISchemeRequest* request, const std::string& csp, const std::string& content_type,
        std::string body);
void status(WebKitURISchemeRequest* request, const std::string& csp, int code);

}  // namespace quarnel::app::webkit::scheme_response

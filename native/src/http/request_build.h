#pragma once

#include <string_view>

#include "http/client.h"
#include "http/proxy_record.h"
#include "http/result.h"

namespace mv::http {

// Methods that carry a body.
bool method_carries_body(std::string_view method);

// Turns the page's record into one outgoing request: the method trimmed and upper-cased,
// `params` appended to the URL's query, the headers (Host dropped, and Content-Type in
// the multipart mode), and the body of the body mode. `url` is the record's URL already
// trimmed. Headers too large for the library to send are refused here, naming the
// largest; any other header or URL the client cannot send fails the send.
Result<Request> build_proxy_request(const ProxyInvokeArgs& args, std::string_view url);

}  // namespace mv::http

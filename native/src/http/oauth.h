#pragma once

#include <memory>
#include <optional>
#include <string>

#include "http/client.h"
#include "http/proxy_exec.h"
#include "http/result.h"

namespace mv::http {

struct OAuthClientCredentialsArgs {
  std::string token_url;
  std::string client_id;
  std::string client_secret;
  std::optional<std::string> scopes;
  std::optional<std::string> body_format;
  std::optional<bool> insecure_ssl;
};

// A token response is small; this bounds what a broken or hostile endpoint can make
// the program hold.
inline constexpr uint64_t MAX_TOKEN_RESPONSE_BYTES = uint64_t{16} << 20;

// A client of its own with certificate checks off when `insecure`.
Result<std::shared_ptr<Client>> build_oauth_client(bool insecure);

// Posts the client-credentials grant and completes with the endpoint's JSON (or
// {"raw": text}) for a 2xx status, else with the failure message.
void run_oauth_client_credentials(const std::shared_ptr<Client>& shared, const OAuthClientCredentialsArgs& args,
                                  Completion done);

}  // namespace mv::http

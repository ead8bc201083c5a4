/*
 * Runs the OAuth client-credentials command: it decodes the "args" record and refuses a bad one
 * through Args::fail. It then takes the responder so the shared HTTP client's callback can answer
 * later, with raw JSON or an error.
 */
#include "app_state.h"
#include "commands/commands.h"
#include "commands/proxy_args.h"
#include "http/oauth.h"
#include "shell/core/args.h"

namespace mv {

void cmd_oauth_client_credentials(Call& call) {
  Args args(call);
  auto decoded = decode_oauth_args(args.record("args"));
  if (auto* reason = std::get_if<std::string>(&decoded)) args.fail("args", *reason);
  auto respond = call.take_responder();
  http::run_oauth_client_credentials(call.state().http, std::get<http::OAuthClientCredentialsArgs>(decoded),
                                     [respond](http::RunResult result) {
                                       respond(result.ok ? Answer::raw_json(std::move(result.text))
                                                         : Answer::error(std::move(result.text)));
                                     });
}

}  // namespace mv

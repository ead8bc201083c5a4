#include "commands/commands.h"

namespace mv {

void cmd_proxy_request(Call& call) { not_built(call); }
void cmd_proxy_request_stream(Call& call) { not_built(call); }
void cmd_proxy_cancel_stream(Call& call) { not_built(call); }

}  // namespace mv

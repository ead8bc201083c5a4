#include "commands/commands.h"

namespace mv {

void cmd_oauth_client_credentials(Call& call) { not_built(call); }

}  // namespace mv

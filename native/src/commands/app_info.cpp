#include "commands/commands.h"

namespace mv {

void cmd_app_info(Call& call) { not_built(call); }
void cmd_open_external_url(Call& call) { not_built(call); }

}  // namespace mv

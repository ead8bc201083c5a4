#include "commands/commands.h"

namespace mv {

void cmd_save_json_export(Call& call) { not_built(call); }
void cmd_open_json_import(Call& call) { not_built(call); }
void cmd_save_response_file(Call& call) { not_built(call); }
void cmd_reveal_path(Call& call) { not_built(call); }

}  // namespace mv

#include "commands/commands.h"

namespace mv {

void cmd_local_workspaces_list(Call& call) { not_built(call); }
void cmd_local_workspaces_create(Call& call) { not_built(call); }
void cmd_local_workspaces_summary(Call& call) { not_built(call); }
void cmd_local_workspace_create_with_content(Call& call) { not_built(call); }
void cmd_local_workspace_update(Call& call) { not_built(call); }
void cmd_local_workspace_delete(Call& call) { not_built(call); }
void cmd_local_data_get(Call& call) { not_built(call); }
void cmd_local_data_save(Call& call) { not_built(call); }
void cmd_local_session_get(Call& call) { not_built(call); }
void cmd_local_session_save(Call& call) { not_built(call); }
void cmd_local_globals_get(Call& call) { not_built(call); }
void cmd_local_globals_save(Call& call) { not_built(call); }
void cmd_local_history_list(Call& call) { not_built(call); }
void cmd_local_history_append(Call& call) { not_built(call); }
void cmd_local_history_delete(Call& call) { not_built(call); }
void cmd_local_history_clear(Call& call) { not_built(call); }
void cmd_local_meta(Call& call) { not_built(call); }
void cmd_db_test_connection(Call& call) { not_built(call); }

}  // namespace mv

/*
 * Declares the command table and every handler it can point at, grouped as desktop services, local
 * data and HTTP. Each handler takes the Call it serves and answers through it, so all of them
 * share one signature and can sit side by side in the table.
 */
#pragma once

#include <span>

#include "shell/core/dispatch.h"

namespace mv {

// The program's 29 commands with their lanes.
std::span<const CommandEntry> command_table();

// Desktop services.
void cmd_app_info(Call&);
// Passes a URL to the desktop only if is_allowed_page_url accepts it; any other URL gets an error
// answer.
void cmd_open_external_url(Call&);
void cmd_save_json_export(Call&);
void cmd_open_json_import(Call&);
void cmd_save_response_file(Call&);
void cmd_reveal_path(Call&);

// Local data.
void cmd_local_workspaces_list(Call&);
void cmd_local_workspaces_create(Call&);
void cmd_local_workspaces_summary(Call&);
void cmd_local_workspace_create_with_content(Call&);
void cmd_local_workspace_update(Call&);
void cmd_local_workspace_delete(Call&);
void cmd_local_data_get(Call&);
void cmd_local_data_save(Call&);
void cmd_local_data_save_changes(Call&);
void cmd_local_session_get(Call&);
void cmd_local_session_save(Call&);
void cmd_local_globals_get(Call&);
void cmd_local_globals_save(Call&);
void cmd_local_history_list(Call&);
void cmd_local_history_append(Call&);
void cmd_local_history_delete(Call&);
void cmd_local_history_clear(Call&);
void cmd_local_meta(Call&);
void cmd_db_test_connection(Call&);

// HTTP.
void cmd_proxy_request(Call&);
void cmd_proxy_request_stream(Call&);
void cmd_proxy_cancel_stream(Call&);
void cmd_oauth_client_credentials(Call&);

// Answer of a command whose handler is not built yet.
inline void not_built(Call& call) { call.answer(Answer::error("Command " + call.command() + " not found")); }

}  // namespace mv

/*
 * Pairs each command name the page can call with its handler and a Lane. The workspace, data,
 * session, globals, history and database-test commands use Lane::Database. The proxy, streaming
 * and OAuth requests use Lane::Transfer. The remaining commands, including proxy_cancel_stream and
 * local_meta, use Lane::Worker. Only local_data_save_changes sets the entry's fourth member.
 */
#include "commands/commands.h"

namespace mv {

std::span<const CommandEntry> command_table() {
  // Being static constexpr, the table has static storage duration, so the span returned below
  // stays valid for the whole program and every call sees the same entries.
  static constexpr CommandEntry table[] = {
      {"app_info", cmd_app_info, Lane::Worker},
      {"open_external_url", cmd_open_external_url, Lane::Worker},
      {"save_json_export", cmd_save_json_export, Lane::Worker},
      {"open_json_import", cmd_open_json_import, Lane::Worker},
      {"save_response_file", cmd_save_response_file, Lane::Worker},
      {"reveal_path", cmd_reveal_path, Lane::Worker},
      {"local_workspaces_list", cmd_local_workspaces_list, Lane::Database},
      {"local_workspaces_create", cmd_local_workspaces_create, Lane::Database},
      {"local_workspaces_summary", cmd_local_workspaces_summary, Lane::Database},
      {"local_workspace_create_with_content", cmd_local_workspace_create_with_content, Lane::Database},
      {"local_workspace_update", cmd_local_workspace_update, Lane::Database},
      {"local_workspace_delete", cmd_local_workspace_delete, Lane::Database},
      {"local_data_get", cmd_local_data_get, Lane::Database},
      {"local_data_save", cmd_local_data_save, Lane::Database},
      {"local_data_save_changes", cmd_local_data_save_changes, Lane::Database, true},
      {"local_session_get", cmd_local_session_get, Lane::Database},
      {"local_session_save", cmd_local_session_save, Lane::Database},
      {"local_globals_get", cmd_local_globals_get, Lane::Database},
      {"local_globals_save", cmd_local_globals_save, Lane::Database},
      {"local_history_list", cmd_local_history_list, Lane::Database},
      {"local_history_append", cmd_local_history_append, Lane::Database},
      {"local_history_delete", cmd_local_history_delete, Lane::Database},
      {"local_history_clear", cmd_local_history_clear, Lane::Database},
      {"local_meta", cmd_local_meta, Lane::Worker},
      {"db_test_connection", cmd_db_test_connection, Lane::Database},
      {"proxy_request", cmd_proxy_request, Lane::Transfer},
      {"proxy_request_stream", cmd_proxy_request_stream, Lane::Transfer},
      {"proxy_cancel_stream", cmd_proxy_cancel_stream, Lane::Worker},
      {"oauth_client_credentials", cmd_oauth_client_credentials, Lane::Transfer},
  };
  return table;
}

}  // namespace mv

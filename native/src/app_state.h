#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "db/connection.h"
#include "http/client.h"
#include "streams/registry.h"

namespace mv {

// The one shared application state, built at start-up and shared by every command.
struct AppState {
  std::filesystem::path data_dir;
  std::filesystem::path db_path;
  std::shared_ptr<http::Client> http;
  std::shared_ptr<http::Client> http_stream;
  std::mutex conn_mutex;  // held by a database command for its database work
  db::Connection conn;
  streams::Registry stream_registry;
};

}  // namespace mv

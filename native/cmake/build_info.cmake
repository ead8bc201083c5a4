# Writes the build facts into OUT; the file is touched only when a fact changes.
# The date honours SOURCE_DATE_EPOCH, so a build of a given commit can be reproduced.
execute_process(COMMAND git rev-parse HEAD
  WORKING_DIRECTORY ${REPO}
  OUTPUT_VARIABLE MV_COMMIT
  RESULT_VARIABLE rc
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET)
if(NOT rc EQUAL 0 OR NOT MV_COMMIT MATCHES "^[0-9a-f]+$")
  set(MV_COMMIT "unknown")
else()
  string(SUBSTRING "${MV_COMMIT}" 0 7 MV_COMMIT)
endif()
string(TIMESTAMP MV_BUILD_DATE "%Y-%m-%d" UTC)
file(CONFIGURE OUTPUT "${OUT}" CONTENT [[
// Generated at build time by cmake/build_info.cmake.
#include "commands/build_info.h"
namespace mv::build_info {
const char* const kVersion = "@VERSION@";
const char* const kCommit = "@MV_COMMIT@";
const char* const kDate = "@MV_BUILD_DATE@";
}
]] @ONLY)

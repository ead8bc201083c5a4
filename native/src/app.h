#pragma once

namespace mv {

// Start-up through to the end of the event loop; ends the process.
[[noreturn]] void run(int argc, char** argv);

}  // namespace mv

#pragma once

// tessaro.exe is a windowed program, so Windows opens no console beside its app window.
// Its few text outputs (--version, --folders, --serve's address, start failures) still
// reach whoever asked: a redirected stream as it is, the console it was started from, or,
// with neither, a message box for a failure a user started from the start menu would
// otherwise never see.

#include <string>

namespace tessaro::windows {

// Connects standard output and error to the starting console where they are not
// redirected already. Call first thing in main.
void attach_program_output();

// Shows a failure where the user can read it: on standard error when that goes anywhere,
// else in a message box.
void report_start_failure(const std::string& message);

}  // namespace tessaro::windows

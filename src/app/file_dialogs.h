#pragma once

#include <filesystem>
#include <optional>

namespace tessaro::app {

// The host's own file dialogs, over the program's window. Called from a worker
// thread: the dialog runs on the GTK main loop and the caller waits for the
// user. Nothing when the user cancels.
//
// Tests cannot drive a native dialog through WebDriver: with
// TESSARO_TEST_DIALOG_CHOICE_FILE set, no dialog opens and the first line of
// that file is the path chosen (an empty file cancels).
std::optional<std::filesystem::path> choose_backup_folder();
std::optional<std::filesystem::path> choose_backup_to_restore();

}  // namespace tessaro::app

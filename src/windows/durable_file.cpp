#include <windows.h>

#include "host/system/durable_file.h"

namespace tessaro::host {

// The file lives in the user's own profile, whose access list admits the user alone;
// FlushFileBuffers also writes the file's entry, so a new file needs nothing more.
bool append_durably(const std::filesystem::path& file, std::string_view text) {
    HANDLE handle = ::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool complete = true;
    while (complete && !text.empty()) {
        DWORD written = 0;
        complete =
            ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
            written > 0;
        if (complete) text.remove_prefix(written);
    }
    const bool flushed = ::FlushFileBuffers(handle);
    ::CloseHandle(handle);
    return complete && flushed;
}

}  // namespace tessaro::host

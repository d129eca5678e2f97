#include "text/utf16.h"

#include "host/system/private_file.h"

namespace tessaro::host {

bool replace_private_file(const std::filesystem::path& file, std::string_view content) {
    const auto temp = file.wstring() + L".tmp";
    HANDLE handle = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool complete = ::WriteFile(handle, content.data(), static_cast<DWORD>(content.size()),
                                      &written, nullptr) &&
                          written == content.size();
    const bool flushed = ::FlushFileBuffers(handle);
    ::CloseHandle(handle);
    if (!complete || !flushed ||
        !::MoveFileExW(temp.c_str(), file.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace tessaro::host

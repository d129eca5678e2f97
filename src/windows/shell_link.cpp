#include "windows/shell_link.h"

#include "text/utf16.h"

#include <shellapi.h>

#include "host/system/link_filter.h"

namespace tessaro::windows {

bool open_external_link(std::string_view url, const ShellLauncher& launch) {
    if (!host::is_external_link(url)) return false;
    return launch(to_utf16(url));
}

bool open_external_link(std::string_view url) {
    return open_external_link(url, [](const std::wstring& address) {
        // Values above 32 mean success (the call predates HRESULTs).
        const auto result =
            ::ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return reinterpret_cast<INT_PTR>(result) > 32;
    });
}

}  // namespace tessaro::windows

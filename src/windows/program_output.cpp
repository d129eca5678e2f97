#include "windows/program_output.h"

#include <cstdio>
#include <iostream>

#include "text/utf16.h"

namespace tessaro::windows {
namespace {

bool goes_somewhere(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool error_goes_somewhere = false;

}  // namespace

void attach_program_output() {
    const bool output_redirected = goes_somewhere(STD_OUTPUT_HANDLE);
    const bool error_redirected = goes_somewhere(STD_ERROR_HANDLE);
    error_goes_somewhere = error_redirected;
    if ((!output_redirected || !error_redirected) && ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        // A stream opened on the console replaces only what was not redirected, so
        // "tessaro --serve > address.txt" still writes the file.
        if (!output_redirected && std::freopen("CONOUT$", "w", stdout)) std::cout.clear();
        if (!error_redirected && std::freopen("CONOUT$", "w", stderr)) {
            std::cerr.clear();
            error_goes_somewhere = true;
        }
        // Umlauts reach a console intact only when it is told the text is UTF-8.
        ::SetConsoleOutputCP(CP_UTF8);
    }
}

void report_start_failure(const std::string& message) {
    if (error_goes_somewhere) {
        std::cerr << "Tessaro kann nicht starten: " << message << std::endl;
        return;
    }
    ::MessageBoxW(nullptr, to_utf16(message).c_str(), L"Tessaro kann nicht starten",
                  MB_OK | MB_ICONERROR);
}

}  // namespace tessaro::windows

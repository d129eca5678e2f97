#include "nfc/pcsc_api.h"
#include "text/utf16.h"

#include <algorithm>
#include <type_traits>

namespace tessaro::nfc {

// The card code fills the ANSI reader state (char names); a build with UNICODE defined would
// turn SCARD_READERSTATE into the wide one behind its back.
static_assert(std::is_same_v<SCARD_READERSTATE, SCARD_READERSTATEA>,
              "the PC/SC seam expects the ANSI reader state: build without UNICODE");

// Reader names travel as UTF-8 through the card service and the listener; WinSCard's wide
// calls take and give them in UTF-16, so names outside the ANSI code page survive.

LONG SystemPcscApi::list_readers(SCARDCONTEXT context, std::vector<std::string>& readers) {
    readers.clear();
    DWORD length = 0;
    LONG rv = SCardListReadersW(context, nullptr, nullptr, &length);
    if (rv != SCARD_S_SUCCESS) return rv;
    std::wstring buffer(length, L'\0');
    rv = SCardListReadersW(context, nullptr, buffer.data(), &length);
    if (rv != SCARD_S_SUCCESS) return rv;
    buffer.resize(std::min<std::size_t>(length, buffer.size()));
    // A multi-string: names separated by NUL, ended by an empty name.
    for (std::size_t start = 0; start < buffer.size();) {
        const std::size_t end = buffer.find(L'\0', start);
        const std::size_t stop = end == std::wstring::npos ? buffer.size() : end;
        if (stop == start) break;
        readers.push_back(windows::to_utf8(std::wstring_view(buffer).substr(start, stop - start)));
        start = stop + 1;
    }
    return SCARD_S_SUCCESS;
}

LONG SystemPcscApi::connect(SCARDCONTEXT context, const std::string& reader, DWORD share_mode,
                            DWORD preferred_protocols, SCARDHANDLE& card, DWORD& active_protocol) {
    const auto name = windows::to_utf16(reader);
    return SCardConnectW(context, name.c_str(), share_mode, preferred_protocols, &card,
                         &active_protocol);
}

LONG SystemPcscApi::get_status_change(SCARDCONTEXT context, DWORD timeout_ms,
                                      SCARD_READERSTATE& state) {
    const auto name = windows::to_utf16(state.szReader ? state.szReader : "");
    SCARD_READERSTATEW wide{};
    wide.szReader = name.c_str();
    wide.pvUserData = state.pvUserData;
    wide.dwCurrentState = state.dwCurrentState;
    const LONG rv = SCardGetStatusChangeW(context, timeout_ms, &wide, 1);
    state.dwEventState = wide.dwEventState;
    state.cbAtr = std::min<DWORD>(wide.cbAtr, sizeof(state.rgbAtr));
    std::copy_n(wide.rgbAtr, state.cbAtr, state.rgbAtr);
    return rv;
}

}  // namespace tessaro::nfc

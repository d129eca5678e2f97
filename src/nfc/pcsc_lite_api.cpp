#include "nfc/pcsc_api.h"

#include <cstring>

namespace tessaro::nfc {

LONG SystemPcscApi::list_readers(SCARDCONTEXT context, std::vector<std::string>& readers) {
    readers.clear();
    DWORD length = 0;
    LONG rv = SCardListReaders(context, nullptr, nullptr, &length);
    if (rv != SCARD_S_SUCCESS) return rv;
    std::string buffer(length, '\0');
    rv = SCardListReaders(context, nullptr, buffer.data(), &length);
    if (rv != SCARD_S_SUCCESS) return rv;
    buffer.resize(length);
    // A multi-string: names separated by NUL, ended by an empty name.
    for (std::size_t start = 0; start < buffer.size();) {
        const std::size_t end = buffer.find('\0', start);
        const std::size_t stop = end == std::string::npos ? buffer.size() : end;
        if (stop == start) break;
        readers.emplace_back(buffer.substr(start, stop - start));
        start = stop + 1;
    }
    return SCARD_S_SUCCESS;
}

LONG SystemPcscApi::connect(SCARDCONTEXT context, const std::string& reader, DWORD share_mode,
                            DWORD preferred_protocols, SCARDHANDLE& card, DWORD& active_protocol) {
    return SCardConnect(context, reader.c_str(), share_mode, preferred_protocols, &card,
                        &active_protocol);
}

LONG SystemPcscApi::get_status_change(SCARDCONTEXT context, DWORD timeout_ms,
                                      SCARD_READERSTATE& state) {
    return SCardGetStatusChange(context, timeout_ms, &state, 1);
}

}  // namespace tessaro::nfc

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nfc/pcsc_system.h"

namespace tessaro::nfc {

using Bytes = std::vector<std::uint8_t>;

// The PC/SC calls the card service and the listener make, one method each,
// so unit tests can run every branch against a scripted resource manager.
// Return values are the raw PC/SC codes.
class PcscApi {
public:
    virtual ~PcscApi() = default;

    virtual LONG establish_context(DWORD scope, SCARDCONTEXT& context) = 0;
    virtual LONG release_context(SCARDCONTEXT context) = 0;
    // All reader names (no group filter) in the order the resource manager gives them.
    virtual LONG list_readers(SCARDCONTEXT context, std::vector<std::string>& readers) = 0;
    virtual LONG connect(SCARDCONTEXT context, const std::string& reader, DWORD share_mode,
                         DWORD preferred_protocols, SCARDHANDLE& card, DWORD& active_protocol) = 0;
    // Sends with the control information of `protocol` into a fresh 256-byte buffer.
    virtual LONG transmit(SCARDHANDLE card, DWORD protocol, const Bytes& command,
                          Bytes& response) = 0;
    virtual LONG get_status_change(SCARDCONTEXT context, DWORD timeout_ms,
                                   SCARD_READERSTATE& state) = 0;
    virtual LONG disconnect(SCARDHANDLE card, DWORD disposition) = 0;
};

// The system's PC/SC library: pcsc-lite on Linux (pcsc_lite_api.cpp), WinSCard on
// Windows (winscard_api.cpp).
class SystemPcscApi final : public PcscApi {
public:
    LONG establish_context(DWORD scope, SCARDCONTEXT& context) override;
    LONG release_context(SCARDCONTEXT context) override;
    LONG list_readers(SCARDCONTEXT context, std::vector<std::string>& readers) override;
    LONG connect(SCARDCONTEXT context, const std::string& reader, DWORD share_mode,
                 DWORD preferred_protocols, SCARDHANDLE& card, DWORD& active_protocol) override;
    LONG transmit(SCARDHANDLE card, DWORD protocol, const Bytes& command, Bytes& response) override;
    LONG get_status_change(SCARDCONTEXT context, DWORD timeout_ms,
                           SCARD_READERSTATE& state) override;
    LONG disconnect(SCARDHANDLE card, DWORD disposition) override;
};

}  // namespace tessaro::nfc

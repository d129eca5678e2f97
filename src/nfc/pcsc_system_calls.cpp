#include "nfc/pcsc_api.h"

// The calls pcsc-lite and WinSCard spell alike; reader names and reader states differ and
// live in pcsc_lite_api.cpp and winscard_api.cpp.
namespace tessaro::nfc {

LONG SystemPcscApi::establish_context(DWORD scope, SCARDCONTEXT& context) {
    return SCardEstablishContext(scope, nullptr, nullptr, &context);
}

LONG SystemPcscApi::release_context(SCARDCONTEXT context) { return SCardReleaseContext(context); }

LONG SystemPcscApi::transmit(SCARDHANDLE card, DWORD protocol, const Bytes& command,
                             Bytes& response) {
    const SCARD_IO_REQUEST* pci = protocol == SCARD_PROTOCOL_T0   ? SCARD_PCI_T0
                                  : protocol == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1
                                                                  : SCARD_PCI_RAW;
    response.assign(256, 0);
    DWORD length = static_cast<DWORD>(response.size());
    const LONG rv = SCardTransmit(card, pci, command.data(), static_cast<DWORD>(command.size()),
                                  nullptr, response.data(), &length);
    response.resize(rv == SCARD_S_SUCCESS ? length : 0);
    return rv;
}

LONG SystemPcscApi::disconnect(SCARDHANDLE card, DWORD disposition) {
    return SCardDisconnect(card, disposition);
}

}  // namespace tessaro::nfc

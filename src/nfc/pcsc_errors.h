#pragma once

#include <string>

#include "nfc/pcsc_system.h"

namespace tessaro::nfc {

// The PC/SC standard's English description of a return code. The UI shows these
// texts verbatim inside German messages, so they are fixed here rather than taken
// from pcsc-lite, whose wording differs.
std::string describe_pcsc_error(LONG code);

}  // namespace tessaro::nfc

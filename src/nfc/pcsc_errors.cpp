#include "nfc/pcsc_errors.h"

#include <array>
#include <cstdint>

namespace tessaro::nfc {
namespace {

constexpr std::uint32_t kFirstError = 0x80100001;
constexpr std::uint32_t kFirstWarning = 0x80100065;
constexpr const char* kUnknownError =
    "An internal error has been detected, but the source is unknown";

// One message a line, each beside the low byte of its code.
// clang-format off
constexpr std::array<const char*, 0x31> kErrors{
    "An internal consistency check failed",                                                       // 01
    "The action was cancelled by an SCardCancel request",                                         // 02
    "The supplied handle was invalid",                                                            // 03
    "One or more of the supplied parameters could not be properly interpreted",                   // 04
    "Registry startup information is missing or invalid",                                         // 05
    "Not enough memory available to complete this command",                                       // 06
    "An internal consistency timer has expired",                                                  // 07
    "The data buffer to receive returned data is too small for the returned data",                // 08
    "The specified reader name is not recognized",                                                // 09
    "The user-specified timeout value has expired",                                               // 0A
    "The smart card cannot be accessed because of other connections outstanding",                 // 0B
    "The operation requires a Smart Card, but no Smart Card is currently in the device",          // 0C
    "The specified smart card name is not recognized",                                            // 0D
    "The system could not dispose of the media in the requested manner",                          // 0E
    "The requested protocols are incompatible with the protocol currently in use with the smart card",  // 0F
    "The reader or smart card is not ready to accept commands",                                   // 10
    "One or more of the supplied parameters values could not be properly interpreted",            // 11
    "The action was cancelled by the system, presumably to log off or shut down",                 // 12
    "An internal communications error has been detected",                                         // 13
    kUnknownError,                                                                                // 14
    "An ATR obtained from the registry is not a valid ATR string",                                // 15
    "An attempt was made to end a non-existent transaction",                                      // 16
    "The specified reader is not currently available for use",                                   // 17
    "The operation has been aborted to allow the server application to exit",                     // 18
    "The PCI Receive buffer was too small",                                                       // 19
    "The reader driver does not meet minimal requirements for support",                           // 1A
    "The reader driver did not produce a unique reader name",                                     // 1B
    "The smart card does not meet minimal requirements for support",                              // 1C
    "The Smart card resource manager is not running",                                             // 1D
    "The Smart card resource manager has shut down",                                              // 1E
    "An unexpected card error has occurred",                                                      // 1F
    "No Primary Provider can be found for the smart card",                                        // 20
    "The requested order of object creation is not supported",                                    // 21
    "This smart card does not support the requested feature",                                    // 22
    "The identified directory does not exist in the smart card",                                  // 23
    "The identified file does not exist in the smart card",                                       // 24
    "The supplied path does not represent a smart card directory",                                // 25
    "The supplied path does not represent a smart card file",                                     // 26
    "Access is denied to this file",                                                              // 27
    "The smart card does not have enough memory to store the information",                        // 28
    "There was an error trying to set the smart card file object pointer",                        // 29
    "The supplied PIN is incorrect",                                                              // 2A
    "An unrecognized error code was returned from a layered component",                           // 2B
    "The requested certificate does not exist",                                                   // 2C
    "The requested certificate could not be obtained",                                            // 2D
    "Cannot find a smart card reader",                                                            // 2E
    "A communications error with the smart card has been detected. Retry the operation",          // 2F
    "The requested key container does not exist on the smart card",                               // 30
    "The Smart card resource manager is too busy to complete this operation",                     // 31
};

constexpr std::array<const char*, 0x0E> kWarnings{
    "The reader cannot communicate with the smart card, due to ATR configuration conflicts",      // 65
    "The smart card is not responding to a reset",                                                // 66
    "Power has been removed from the smart card, so that further communication is not possible",  // 67
    "The smart card has been reset, so any shared state information is invalid",                  // 68
    "The smart card has been removed, so further communication is not possible",                  // 69
    "Access was denied because of a security violation",                                          // 6A
    "The card cannot be accessed because the wrong PIN was presented",                            // 6B
    "The card cannot be accessed because the maximum number of PIN entry attempts has been reached",  // 6C
    "The end of the smart card file has been reached",                                            // 6D
    "The action was cancelled by the user",                                                       // 6E
    "No PIN was presented to the smart card",                                                     // 6F
    "The requested item could not be found in the cache",                                         // 70
    "The requested cache item is too old and was deleted from the cache",                         // 71
    "The new cache item exceeds the maximum per-item size defined for the cache",                 // 72
};
// clang-format on

}  // namespace

std::string describe_pcsc_error(LONG code) {
    // pcsc-lite's LONG is 64 bits wide on Linux; the codes themselves are 32-bit.
    const auto value = static_cast<std::uint32_t>(code);
    if (value >= kFirstError && value < kFirstError + kErrors.size())
        return kErrors[value - kFirstError];
    if (value >= kFirstWarning && value < kFirstWarning + kWarnings.size())
        return kWarnings[value - kFirstWarning];
    return kUnknownError;
}

}  // namespace tessaro::nfc

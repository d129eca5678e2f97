/*
 * Pins the English sentence that `describe_pcsc_error` gives for a PC/SC status code, with one
 * table row per test run. The rows sample two ranges of described codes and the values next to
 * their edges, where a lookup by offset would go wrong first. The listener's log lines contain
 * these sentences, so changing a text here also affects the listener tests.
 */
#include "nfc/pcsc_errors.h"

#include <gtest/gtest.h>

namespace tessaro::nfc {
namespace {

struct DescriptionCase {
    LONG code;
    const char* description;
};

// Carries no state of its own; it exists to tie the rows to the test body.
class PcscErrorDescription : public ::testing::TestWithParam<DescriptionCase> {};

// Runs once per row. Rows are named by position, so inserting one in the middle renumbers the
// tests after it.
TEST_P(PcscErrorDescription, IsTheStandardEnglishText) {
    EXPECT_EQ(describe_pcsc_error(GetParam().code), GetParam().description);
}

// Shared by a real code, `SCARD_F_UNKNOWN_ERROR`, and by every code without a description, so the
// text alone does not tell the two apart.
constexpr const char* kUnknown = "An internal error has been detected, but the source is unknown";

// The edge rows come in pairs: 0x80100031 has a text and 0x80100032 does not, and likewise
// 0x80100072 and 0x80100073. The casts are needed where LONG has 32 bits, because these literals
// are unsigned and braces reject the narrowing.
INSTANTIATE_TEST_SUITE_P(
    Codes, PcscErrorDescription,
    ::testing::Values(
        DescriptionCase{SCARD_F_INTERNAL_ERROR, "An internal consistency check failed"},
        DescriptionCase{SCARD_E_TIMEOUT, "The user-specified timeout value has expired"},
        DescriptionCase{
            SCARD_E_SHARING_VIOLATION,
            "The smart card cannot be accessed because of other connections outstanding"},
        DescriptionCase{
            SCARD_E_NO_SMARTCARD,
            "The operation requires a Smart Card, but no Smart Card is currently in the device"},
        DescriptionCase{SCARD_E_NOT_READY,
                        "The reader or smart card is not ready to accept commands"},
        DescriptionCase{SCARD_F_UNKNOWN_ERROR, kUnknown},
        DescriptionCase{SCARD_E_NOT_TRANSACTED,
                        "An attempt was made to end a non-existent transaction"},
        DescriptionCase{SCARD_E_READER_UNAVAILABLE,
                        "The specified reader is not currently available for use"},
        DescriptionCase{SCARD_E_NO_SERVICE, "The Smart card resource manager is not running"},
        DescriptionCase{SCARD_E_NO_READERS_AVAILABLE, "Cannot find a smart card reader"},
        DescriptionCase{static_cast<LONG>(0x80100031),
                        "The Smart card resource manager is too busy to complete this operation"},
        DescriptionCase{SCARD_W_UNSUPPORTED_CARD,
                        "The reader cannot communicate with the smart card, due to ATR "
                        "configuration conflicts"},
        DescriptionCase{SCARD_W_UNRESPONSIVE_CARD, "The smart card is not responding to a reset"},
        DescriptionCase{
            SCARD_W_RESET_CARD,
            "The smart card has been reset, so any shared state information is invalid"},
        DescriptionCase{
            SCARD_W_REMOVED_CARD,
            "The smart card has been removed, so further communication is not possible"},
        DescriptionCase{
            static_cast<LONG>(0x80100072),
            "The new cache item exceeds the maximum per-item size defined for the cache"},
        // Outside the two described ranges.
        DescriptionCase{SCARD_S_SUCCESS, kUnknown},
        DescriptionCase{static_cast<LONG>(0x80100000), kUnknown},
        DescriptionCase{static_cast<LONG>(0x80100032), kUnknown},
        DescriptionCase{static_cast<LONG>(0x80100064), kUnknown},
        DescriptionCase{static_cast<LONG>(0x80100073), kUnknown}, DescriptionCase{-1, kUnknown}));

}  // namespace
}  // namespace tessaro::nfc

// Runs the card service's reader check on this computer's WinSCard and prints the outcome
// as the window would get it. Under Wine, whose WinSCard has no resource manager behind
// it, this is as far as the real card path goes; on a Windows machine it shows the reader.
#include <iostream>

#include "nfc/card_result.h"
#include "nfc/pcsc_factory.h"

int main() {
    const auto cards = tessaro::nfc::make_pcsc_card_service();
    std::cout << tessaro::nfc::to_json(cards->check_reader()).dump() << std::endl;
    return 0;
}

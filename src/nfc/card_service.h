#pragma once

#include <string>

#include "nfc/card_result.h"

namespace tessaro::nfc {

// The four card operations the host offers as commands. Each call blocks
// (a waiting scan up to about 30 s), so the host runs them off the UI thread.
class CardService {
public:
    virtual ~CardService() = default;
    virtual CardResult check_reader() = 0;
    virtual CardResult scan() = 0;
    virtual CardResult scan_once() = 0;
    virtual CardResult write_member_number(const std::string& member_number) = 0;
};

}  // namespace tessaro::nfc

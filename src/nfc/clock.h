#pragma once

#include <chrono>
#include <thread>

namespace tessaro::nfc {

using Millis = std::chrono::milliseconds;

// Time as the card code sees it: tests replace it so 30-second waits take no time.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
    virtual void sleep_for(Millis pause) = 0;
};

class SystemClock final : public Clock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(Millis pause) override { std::this_thread::sleep_for(pause); }
};

}  // namespace tessaro::nfc

// Card listener figures against the real resource manager and the virtual card:
// time from laying a card on the reader to the listener's event, and the CPU
// the listener (and pcscd) use while no card is present.
// Run through bench/nfc/run.sh, which provides pcscd, vpcd and the card.
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "control_client.h"
#include "nfc/nfc_listener.h"

using namespace std::chrono;
using namespace tessaro;

namespace {

class Observed {
public:
    void line(const std::string& text) {
        std::lock_guard lock(mutex_);
        lines_.push_back(text);
        changed_.notify_all();
    }
    void event() {
        std::lock_guard lock(mutex_);
        event_times_.push_back(steady_clock::now());
        changed_.notify_all();
    }
    long count(const std::string& text) {
        std::lock_guard lock(mutex_);
        return std::count(lines_.begin(), lines_.end(), text);
    }
    bool wait_for_line(const std::string& text, long times, milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(
            lock, limit, [&] { return std::count(lines_.begin(), lines_.end(), text) >= times; });
    }
    std::optional<steady_clock::time_point> wait_for_event(std::size_t number, milliseconds limit) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, limit, [&] { return event_times_.size() >= number; }))
            return std::nullopt;
        return event_times_[number - 1];
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::vector<steady_clock::time_point> event_times_;
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const double rank = p / 100.0 * (values.size() - 1);
    const auto low = static_cast<std::size_t>(rank);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (rank - low);
}

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// utime + stime of another process, from /proc; -1 when unreadable.
double other_cpu_seconds(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return -1;
    const auto close = text.rfind(')');
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) {
            stime = std::stod(field);
            break;
        }
    }
    return (utime + stime) / sysconf(_SC_CLK_TCK);
}

long pcscd_pid() {
    std::ifstream file("/run/pcscd/pcscd.pid");
    long pid = -1;
    file >> pid;
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    const int placements = argc > 1 ? std::atoi(argv[1]) : 60;
    const int idle_seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    const char* control = std::getenv("TESSARO_VIRTUAL_CARD_CONTROL");
    if (!control || placements < 1 || idle_seconds < 1) {
        std::cerr << "usage: tessaro_bench_card_listener [PLACEMENTS] [IDLE_SECONDS] "
                     "(with TESSARO_VIRTUAL_CARD_CONTROL set)\n";
        return 2;
    }
    const auto card = [&](const std::string& command) {
        virtual_card::send_control(control, command);
    };

    nfc::SystemPcscApi api;
    nfc::SystemClock clock;
    Observed observed;
    nfc::PcscNfcListener listener(api, clock,
                                  [&](const std::string& line) { observed.line(line); });

    card("number 1007");
    card("remove");
    listener.start([&](const std::string&) { observed.event(); });
    if (!observed.wait_for_line(
            "[NFC] status change error The user-specified timeout value has expired", 2, 10s)) {
        std::cerr << "the listener does not cycle; is pcscd running?\n";
        return 1;
    }

    // Placements at random points of the listener's ~750 ms cycle.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> phase_ms(0, 750);
    std::vector<double> latencies_ms;
    for (int i = 1; i <= placements; ++i) {
        std::this_thread::sleep_for(milliseconds(phase_ms(random)));
        const auto laid = steady_clock::now();
        card("place");
        const auto emitted = observed.wait_for_event(static_cast<std::size_t>(i), 10s);
        if (!emitted) {
            std::cerr << "placement " << i << ": no event within 10 s\n";
            return 1;
        }
        latencies_ms.push_back(duration<double, std::milli>(*emitted - laid).count());
        card("remove");
        if (!observed.wait_for_line("[NFC] card removed", i, 10s)) {
            std::cerr << "placement " << i << ": removal not noticed within 10 s\n";
            return 1;
        }
    }

    std::this_thread::sleep_for(1s);
    const long pcscd = pcscd_pid();
    const long cycles_before =
        observed.count("[NFC] status change error The user-specified timeout value has expired");
    const double own_before = process_cpu_seconds(), pcscd_before = other_cpu_seconds(pcscd);
    const auto idle_start = steady_clock::now();
    std::this_thread::sleep_for(seconds(idle_seconds));
    const double wall = duration<double>(steady_clock::now() - idle_start).count();
    const double own = process_cpu_seconds() - own_before;
    const double pcscd_cpu = other_cpu_seconds(pcscd) - pcscd_before;
    const long cycles =
        observed.count("[NFC] status change error The user-specified timeout value has expired") -
        cycles_before;
    listener.stop();

    std::printf("card listener, virtual card on pcscd + vpcd\n");
    std::printf(
        "placement -> nfc-card-read event over %d placements: median %.1f ms, p95 %.1f ms, min "
        "%.1f ms, "
        "max %.1f ms\n",
        placements, percentile(latencies_ms, 50), percentile(latencies_ms, 95),
        *std::min_element(latencies_ms.begin(), latencies_ms.end()),
        *std::max_element(latencies_ms.begin(), latencies_ms.end()));
    std::printf(
        "idle over %.1f s without a card: listener process %.2f%% of one core (%.3f s CPU), "
        "%ld cycles (%.0f ms each)\n",
        wall, 100 * own / wall, own, cycles, cycles ? 1000 * wall / cycles : 0.0);
    if (pcscd_cpu >= 0)
        std::printf("                                pcscd %.2f%% of one core (%.3f s CPU)\n",
                    100 * pcscd_cpu / wall, pcscd_cpu);
    return 0;
}

// Prints how long the door journal takes to keep one movement (write, sync to disk), the
// part a card costs at the offline door before its banner shows.
//   door_journal_bench [MOVEMENTS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/door/door_journal.h"

namespace {

std::string movement_id(std::size_t n) {
    auto text = std::to_string(n);
    return "00000000-0000-4000-8000-" + std::string(12 - text.size(), '0') + text;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 300;
    std::random_device random;
    const auto folder = std::filesystem::temp_directory_path() /
                        ("tessaro-journal-bench-" + std::to_string(random()));
    tessaro::host::DoorJournal journal(folder);
    const std::string meeting = "6011e9ec-9a79-49de-a59b-4e13ce36e7a6";
    std::vector<double> ms;
    for (std::size_t i = 0; i < count; ++i) {
        const nlohmann::json movement = {{"id", movement_id(i)},
                                         {"memberNumber", std::to_string(1001 + i % 40)},
                                         {"direction", i % 80 < 40 ? "in" : "out"},
                                         {"at", "2026-03-22T18:04:05.123Z"},
                                         {"source", "card"},
                                         {"door", "Einlass Bench"}};
        std::size_t waiting = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto problem = journal.append(meeting, movement, waiting);
        const auto end = std::chrono::steady_clock::now();
        if (!problem.empty()) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::filesystem::remove_all(folder);
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
    std::printf(
        "journal append (write + fsync), %zu movements: p50 %.2f ms, p95 %.2f ms, max %.2f ms\n",
        count, at(0.5), at(0.95), ms.back());
    return 0;
}

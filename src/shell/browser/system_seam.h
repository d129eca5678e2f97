#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the browser-window shell needs from the operating system, kept to this one
// seam so the shell itself builds for Linux and Windows alike. One source file per
// system implements it.
namespace tessaro::shell::browser {

// The installed browser to open the app window in, or nullopt when there is none.
// TESSARO_BROWSER names one explicitly.
std::optional<std::filesystem::path> find_browser();

// A program the shell started.
class Process {
public:
    virtual ~Process() = default;
    // Blocks until the program has ended.
    virtual void wait() = 0;
    // Asks the program to end, as closing its window would.
    virtual void terminate() = 0;
};

// Starts `program` with `args`; nullptr (and a German reason) when it could not start.
std::unique_ptr<Process> start_process(const std::filesystem::path& program,
                                       const std::vector<std::string>& args, std::string& why_not);

// Starts a program and forgets it (links handed to the system).
void open_with_system(const std::string& url);

// Bytes from the system's cryptographic random source; throws if there is none.
std::string random_bytes(std::size_t count);

// HMAC-SHA-256 of `message` under `key`, as 64 lowercase hex digits.
std::string hmac_sha256_hex(std::string_view key, std::string_view message);

// Writes a new file only the user can read (and a folder for it only the user can
// enter), never following or replacing anything already there. False plus a German
// reason when it could not.
bool write_private_file(const std::filesystem::path& file, std::string_view content,
                        std::string& why_not);

}  // namespace tessaro::shell::browser

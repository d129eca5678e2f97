#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "type2_tag.h"

namespace tessaro::virtual_card {

struct Options {
    std::string vpcd_host = "127.0.0.1";
    int vpcd_port = 35963;
    std::string control_path;
    bool present = true;
};

// The card program: keeps a connection to vpcd while the card lies on the
// reader ("removed" closes it) and obeys line commands on a Unix socket.
class VirtualCard {
public:
    VirtualCard(Options options, Type2Tag tag);
    ~VirtualCard();
    // Runs until the "quit" command or a signal; returns the exit status.
    int run();

    // One control command, answered with one line (without the line break).
    std::string handle_command(const std::string& line);

private:
    struct ControlClient {
        int fd;
        std::string input;
    };

    void connect_to_vpcd();
    void drop_vpcd(const char* why);
    void read_from_vpcd();
    void serve_frames();
    void send_frame(const Bytes& payload);
    void accept_control_client();
    bool read_control_client(ControlClient& client);

    Options options_;
    Type2Tag tag_;
    bool wants_field_;
    bool quit_ = false;
    int vpcd_fd_ = -1;
    std::string vpcd_input_;
    int control_fd_ = -1;
    std::vector<ControlClient> clients_;
    std::chrono::steady_clock::time_point next_connect_{};
};

}  // namespace tessaro::virtual_card

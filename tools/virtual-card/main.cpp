// A virtual NFC Type 2 member card for vsmartcard's vpcd reader driver.
//
//   tessaro-virtual-card serve --control PATH [--vpcd-port N] [--uid HEX]
//                              [--number TEXT | --area HEX | --blank]
//                              [--refuse-page N] [--vanish-after N] [--absent]
//   tessaro-virtual-card ctl --control PATH COMMAND [ARGUMENT]
//
// Commands: place, remove, blank, number TEXT, area HEX, uid HEX,
// refuse-page N|none, vanish-after N|none, status, quit.
#include <cstring>
#include <iostream>
#include <string>

#include "control_client.h"
#include "virtual_card.h"

using namespace tessaro::virtual_card;

namespace {

// Returns the exit status so that callers can write return usage(). A bad command line or a
// refused setup command gives 2, a failure at run time 1.
int usage() {
    std::cerr
        << "usage: tessaro-virtual-card serve --control PATH [--vpcd-port N] [--uid HEX]\n"
           "                                  [--number TEXT | --area HEX | --blank]\n"
           "                                  [--refuse-page N] [--vanish-after N] [--absent]\n"
           "       tessaro-virtual-card ctl --control PATH COMMAND [ARGUMENT]\n";
    return 2;
}

// Turns flags into Options or into control commands, which the card carries out in order before
// run() starts, so the reader meets a card that is already set up. Where two flags set the same
// thing, as --blank and --number do, the later one wins.
int serve(int argc, char** argv) {
    Options options;
    std::vector<std::string> setup;  // applied as control commands, one rule set for both
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        // A flag that lacks its value matches no branch and ends in usage().
        const bool has_value = i + 1 < argc;
        if (flag == "--control" && has_value)
            options.control_path = argv[++i];
        else if (flag == "--vpcd-port" && has_value)
            options.vpcd_port = std::atoi(argv[++i]);
        else if (flag == "--absent")
            options.present = false;
        else if (flag == "--blank")
            setup.push_back("blank");
        else if (flag == "--uid" && has_value)
            setup.push_back(std::string("uid ") + argv[++i]);
        else if (flag == "--number" && has_value)
            setup.push_back(std::string("number ") + argv[++i]);
        else if (flag == "--area" && has_value)
            setup.push_back(std::string("area ") + argv[++i]);
        else if (flag == "--refuse-page" && has_value)
            setup.push_back(std::string("refuse-page ") + argv[++i]);
        else if (flag == "--vanish-after" && has_value)
            setup.push_back(std::string("vanish-after ") + argv[++i]);
        else
            return usage();
    }
    // atoi() gives 0 for text that is not a number, so the lower bound catches that as well.
    if (options.control_path.empty() || options.vpcd_port <= 0 || options.vpcd_port > 65535)
        return usage();
    try {
        VirtualCard card(options, Type2Tag{});
        for (const auto& command : setup) {
            const std::string reply = card.handle_command(command);
            // The setup commands answer success with a bare ok, so any other reply is an error
            // text.
            if (reply != "ok") {
                std::cerr << "tessaro-virtual-card: " << command << ": " << reply << "\n";
                return 2;
            }
        }
        return card.run();
    } catch (const std::exception& e) {
        std::cerr << "tessaro-virtual-card: " << e.what() << "\n";
        return 1;
    }
}

// argv[3] is the socket path and the command starts at argv[4], hence at least five arguments.
int control(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[2], "--control") != 0) return usage();
    std::string command;
    // Joins the words with single spaces, so number AB 12 arrives as one line whose argument is AB
    // 12.
    for (int i = 4; i < argc; ++i) command += (command.empty() ? "" : " ") + std::string(argv[i]);
    try {
        const std::string reply = send_control(argv[3], command);
        std::cout << reply << "\n";
        // Tests the prefix only, because status answers ok followed by its fields.
        return reply.rfind("ok", 0) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "tessaro-virtual-card: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "serve") == 0) return serve(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "ctl") == 0) return control(argc, argv);
    return usage();
}

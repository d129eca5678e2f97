#pragma once

namespace tessaro::host {

// What the program found of its own backend in the data folder.
struct LocalBackendFacts {
    bool recorded = false;           // the address file of a started backend exists
    int recorded_port = 0;           // the port it names
    bool process_alive = false;      // the recorded gateway or its supervisor still runs
    bool answers = false;            // the recorded port answers the health check with our key
    bool recorded_port_free = true;  // nothing listens on the recorded port
    bool preferred_port_free = true;
};

enum class LocalBackendAction {
    reuse,                   // another window's backend runs: use it
    wait_then_reuse,         // it runs but does not answer yet (starting, or restarting a gateway)
    start,                   // nothing there: create or start the cluster and the gateway
    clear_stale_then_start,  // left over by a crash: clean the pid files first
};

struct LocalBackendPlan {
    LocalBackendAction action;
    int port;

    bool operator==(const LocalBackendPlan&) const = default;
};

// `spare_port` is a free loopback port for when neither the recorded nor the
// preferred one can be had.
LocalBackendPlan plan_local_backend(const LocalBackendFacts& facts, int preferred_port,
                                    int spare_port);

}  // namespace tessaro::host

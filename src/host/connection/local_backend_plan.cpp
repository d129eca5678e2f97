#include "host/connection/local_backend_plan.h"

namespace tessaro::host {

LocalBackendPlan plan_local_backend(const LocalBackendFacts& facts, int preferred_port,
                                    int spare_port) {
    using A = LocalBackendAction;
    if (facts.recorded && facts.process_alive) {
        return {facts.answers ? A::reuse : A::wait_then_reuse, facts.recorded_port};
    }
    // Starting again, keep the address other open windows already use when its port
    // is still free.
    if (facts.recorded && facts.recorded_port_free)
        return {A::clear_stale_then_start, facts.recorded_port};
    const int port = facts.preferred_port_free ? preferred_port : spare_port;
    if (facts.recorded || facts.process_alive) return {A::clear_stale_then_start, port};
    return {A::start, port};
}

}  // namespace tessaro::host

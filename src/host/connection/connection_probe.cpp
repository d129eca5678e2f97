/*
 * Turns the facts of a health probe into a verdict the user can read, and offers the probe on a
 * background thread. Transport failures are judged first, then a refused key, and only then the
 * body, because status and body mean something only once a server has answered.
 */
#include "host/connection/connection_probe.h"

#include <thread>

#include <nlohmann/json.hpp>

namespace tessaro::host {

ProbeVerdict judge_probe(const ProbeFacts& facts) {
    using T = ProbeFacts::Transport;
    if (facts.transport == T::certificate)
        return {false,
                "Das Zertifikat des Servers ist ungültig oder nicht vertrauenswürdig. Prüfe die "
                "Adresse oder wende dich an den Betreiber des Servers."};
    if (facts.transport == T::pin_mismatch)
        return {false,
                "Der Server " + facts.server +
                    " weist sich mit einem anderen Schlüssel aus als bei der Kopplung. Das kann "
                    "ein fremder Rechner im Netz sein: Tessaro verbindet sich nicht mit ihm. Hat "
                    "der Betreiber den Server neu eingerichtet, koppele neu mit dem Kopplungstext "
                    "aus „tessaro-server pair“."};
    if (facts.transport == T::unreachable)
        return {false,
                "Der Server ist nicht erreichbar. Prüfe die Adresse und die Netzwerkverbindung."};
    if (facts.status == 401 || facts.status == 403)
        return {false, "Der Server lehnt den Schlüssel ab. Prüfe den Schlüssel."};
    // Parsing without exceptions turns a broken body into a discarded value, which is not an
    // object. So status 200 with an HTML page fails, while 200 with {"version":"1"} passes.
    const auto json = nlohmann::json::parse(facts.body, nullptr, false);
    const bool names_itself =
        json.is_object() && ((json.contains("name") && json["name"].is_string()) ||
                             (json.contains("version") && json["version"].is_string()));
    if (facts.status == 200 && names_itself) return {true, "Verbindung erfolgreich geprüft."};
    return {false, "Unter dieser Adresse antwortet kein Tessaro-Backend."};
}

void probe_health_in_background(const Connection& connection,
                                std::function<void(ProbeFacts)> done) {
    // The thread copies the connection because the caller's reference may be gone by then. Nothing
    // joins it, so whatever `done` refers to must live until `done` has run.
    std::thread([connection, done = std::move(done)] { done(probe_health(connection)); }).detach();
}

}  // namespace tessaro::host

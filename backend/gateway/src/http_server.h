#pragma once
#include <httplib.h>

#include <memory>
#include <ostream>

#include "auth_service.h"
#include "config.h"
#include "cors.h"
#include "door_keys.h"
#include "guarded_server.h"
#include "rest_executor.h"
#include "schema_loader.h"
#include "secrets.h"
#include "verified_tokens.h"

namespace tessaro::gateway {

// HTTP front: routes, API-key and token checks, CORS, limits and the access log.
class HttpServer {
public:
    HttpServer(const Config& config, const InstallationKeys& keys, PgPool& pool,
               SchemaHolder& schema, AuthService& auth, std::ostream& access_log);
    bool listen();  // blocks until stop()
    void stop();

private:
    void install_routes();
    // The caller's address; behind a trusted proxy, the one it forwarded.
    std::string client_of(const httplib::Request& req) const;
    void handle_rest(const httplib::Request& req, httplib::Response& res, const std::string& body);
    void handle_auth(const httplib::Request& req, httplib::Response& res, const std::string& body);
    // False when the body was refused; the answer is then already in `res`.
    bool read_body(const httplib::Request& req, httplib::Response& res,
                   const httplib::ContentReader& reader, std::string& body);

    const Config& config_;
    const InstallationKeys& keys_;
    VerifiedTokens tokens_;
    PgPool& pool_;
    SchemaHolder& schema_;
    AuthService& auth_;
    std::ostream& access_log_;
    CorsPolicy cors_;
    DoorKeys door_keys_;
    GuardedServer server_;
};

}  // namespace tessaro::gateway

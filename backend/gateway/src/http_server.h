#pragma once
#include <httplib.h>

#include <memory>
#include <ostream>

#include "auth_service.h"
#include "config.h"
#include "cors.h"
#include "rest_executor.h"
#include "schema_loader.h"
#include "secrets.h"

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
    void handle_rest(const httplib::Request& req, httplib::Response& res);
    void handle_auth(const httplib::Request& req, httplib::Response& res);

    const Config& config_;
    const InstallationKeys& keys_;
    PgPool& pool_;
    SchemaHolder& schema_;
    AuthService& auth_;
    std::ostream& access_log_;
    CorsPolicy cors_;
    httplib::Server server_;
};

}  // namespace tessaro::gateway

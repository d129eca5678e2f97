/*
 * Connects the HTTP library to the REST and auth parts of the gateway. A request passes the
 * pre-routing hook, then a route that reads its body within limits, then handle_rest or
 * handle_auth, which check the keys and fill an HttpAnswer that send copies into the response.
 * Afterwards the error handler shapes answers still without a body, the post-routing hook adds
 * CORS headers, and the logger writes one line. Many worker threads run this at once; the role for
 * the log travels in a thread-local variable, and the log stream is guarded by a mutex.
 */
#include "http_server.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "access_log.h"
#include "auth_rules.h"
#include "door_keys.h"
#include "forwarded_client.h"
#include "jwt.h"
#include "peer_user.h"
#include "request_limits.h"

namespace tessaro::gateway {
namespace {

// Set by the handlers and read by the logger on the same worker thread. A worker serves many
// requests, so the pre-routing hook must clear it each time, or a refused request would be logged
// with the previous caller's role.
thread_local std::string t_role;
std::mutex log_mutex;

constexpr const char* kAllowedRoles[] = {"anon", "authenticated", "service_role"};

// Token times count seconds since the Unix epoch, so this needs the wall clock; a steady clock has
// no such starting point.
long long unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string lower(std::string s) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a header byte above 0x7F could give as plain char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The answer is taken, not copied: a member list can be megabytes.
void send(httplib::Response& res, HttpAnswer a) {
    res.status = a.status;
    for (const auto& [k, v] : a.headers) res.set_header(k, v);
    if (!a.content_type.empty()) {
        res.body = std::move(a.body);
        // set_header adds an entry and does not replace one, so without the erase a second call
        // for the same response would send two Content-Type lines.
        res.headers.erase("Content-Type");
        res.set_header("Content-Type", a.content_type);
    } else {
        // An empty content type marks an answer without a body, so any text in a.body is dropped.
        res.body.clear();
    }
}

HttpAnswer gateway_error(int status, const std::string& message, const std::string& hint = "") {
    HttpAnswer a;
    a.status = status;
    nlohmann::json j = {{"message", message}};
    if (!hint.empty()) j["hint"] = hint;
    a.body = j.dump();
    return a;
}

HttpAnswer auth_error_answer(const AuthError& error) {
    HttpAnswer a;
    a.status = error.status;
    a.body = error.to_json().dump();
    return a;
}

bool is_auth_path(const httplib::Request& req) { return req.path.rfind("/auth/v1/", 0) == 0; }

// Limits hit before a handler ran, answered in the shape of the API the path belongs to.
std::optional<HttpAnswer> limit_answer(const httplib::Request& req, int status) {
    const bool auth = is_auth_path(req);
    // The library reports a broken-off request as a plain 400; the stream's fault on this thread
    // tells why. The deadline is tested first, because the next test accepts any fault.
    if (status == 400 && GuardedServer::current_fault() == ReadFault::DeadlinePassed)
        return auth ? auth_error_answer(auth_errors::request_timeout())
                    : error_answer(errors::request_timeout());
    if ((status == 400 && GuardedServer::current_fault() != ReadFault::None) || status == 431)
        return auth ? auth_error_answer(auth_errors::headers_too_large())
                    : error_answer(errors::headers_too_large());
    if (status == 413)
        return auth ? auth_error_answer(auth_errors::request_too_large())
                    : error_answer(errors::payload_too_large());
    if (status == 414) return error_answer(errors::uri_too_long());
    // Other statuses, including a 400 without a read fault, are left to the error handler's
    // remaining cases.
    return std::nullopt;
}

// The unread rest of a refused body would be taken for the next request.
void close_connection(httplib::Response& res) {
    GuardedServer::close_after_response();
    res.set_header("Connection", "close");
}

bool is_chunked(const httplib::Request& req) {
    // The header can list several codings, as in "gzip, chunked", so this searches the text and
    // does not compare the whole value.
    return lower(req.get_header_value("Transfer-Encoding")).find("chunked") != std::string::npos;
}

std::string bearer_token(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    // "Bearer " is 7 characters long, and the scheme may be written in any case. "bearer  abc"
    // gives "abc"; a missing header, another scheme or nothing but spaces after it gives an empty
    // string.
    if (header.size() > 7 && lower(header.substr(0, 7)) == "bearer ") {
        std::string t = header.substr(7);
        t.erase(0, t.find_first_not_of(' '));
        return t;
    }
    return "";
}

// The publishable key must be one of ours, as the hosted platform's gateway demands.
std::optional<HttpAnswer> check_api_key(const httplib::Request& req, VerifiedTokens& tokens,
                                        std::shared_ptr<const VerifiedToken>* verified) {
    const std::string apikey = req.get_header_value("apikey");
    if (apikey.empty())
        return gateway_error(401, "No API key found in request",
                             "No `apikey` request header or url param was found.");
    auto check = tokens.verify(apikey, unix_now());
    if (check.status != JwtCheck::Status::Ok)
        return gateway_error(401, "Invalid API key",
                             "Double check your Supabase `anon` or `service_role` API key.");
    // The token is handed out only when asked for: resolve_identity needs its claims, while
    // handle_auth passes nullptr and wants just the check.
    if (verified) *verified = std::move(check.token);
    return std::nullopt;
}

std::variant<RequestIdentity, HttpAnswer> resolve_identity(const httplib::Request& req,
                                                           VerifiedTokens& tokens) {
    RequestIdentity identity;
    // The key's own token becomes the identity first, so a caller without a bearer token continues
    // with the role and claims of the key.
    if (auto refused = check_api_key(req, tokens, &identity.token)) return *refused;
    const std::string bearer = bearer_token(req);
    // Signed-out callers send the publishable key as their token too: checked once.
    if (!bearer.empty() && bearer != req.get_header_value("apikey")) {
        auto check = tokens.verify(bearer, unix_now());
        if (check.status != JwtCheck::Status::Ok) {
            HttpAnswer a = error_answer(check.status == JwtCheck::Status::Expired
                                            ? errors::jwt_expired()
                                            : errors::jwt_invalid(check.message));
            a.headers.emplace_back(
                "WWW-Authenticate",
                "Bearer error=\"invalid_token\", error_description=\"" +
                    (check.status == JwtCheck::Status::Expired ? std::string("JWT expired")
                                                               : check.message) +
                    "\"");
            return a;
        }
        // A different, valid bearer token replaces the key's identity completely; claims of the
        // two are not mixed. An invalid one has already ended in an error and does not fall back
        // to the key.
        identity.token = std::move(check.token);
    }
    const auto& claims = identity.claims();
    const auto role = claims.find("role");
    // A token without a role, or with one that is not a string, counts as anon.
    identity.role = role != claims.end() && role->is_string() ? role->get<std::string>() : "anon";
    // A correct signature is not enough: a role outside the three listed ones is refused here,
    // before the identity reaches any later step.
    if (std::find(std::begin(kAllowedRoles), std::end(kAllowedRoles), identity.role) ==
        std::end(kAllowedRoles))
        return error_answer(errors::jwt_invalid("JWT role is not allowed"));
    // This covers service_role as well as authenticated, so neither is placed by its door key in
    // pool_ticket.
    identity.authenticated = identity.role != "anon";
    return identity;
}

// Whose share of the pool a REST request uses: the signed-in user, else the door the
// request names, else the client's address.
ShareTicket pool_ticket(const httplib::Request& req, const std::string& client,
                        const RequestIdentity& who, DoorKeys& doors) {
    CallerFacts facts;
    facts.authenticated = who.authenticated;
    const auto sub = who.claims().find("sub");
    if (sub != who.claims().end() && sub->is_string()) facts.subject = sub->get<std::string>();
    facts.door_header = req.get_header_value("x-checkin-key");
    // The && skips the door lookup for signed-in callers, so they cause neither a cache access nor
    // a database query here.
    facts.door_known = !facts.authenticated && doors.known(facts.door_header);
    facts.client_address = client;
    // matches[1] is the path behind /rest/v1/, so this works only for requests matched by one of
    // those routes. "rpc/open_checkin" counts as a call, "members" does not.
    facts.rpc = std::string(req.matches[1]).rfind("rpc/", 0) == 0;
    return share_ticket(facts);
}

// The database's own answer for the door: the key opens a running meeting exactly when
// the door's row-level rules would let it in.
DoorKeys::Lookup database_door_lookup(PgPool& pool) {
    // The lambda holds the pool by reference and lives on inside door_keys_, so the pool must
    // outlive the server.
    return [&pool](const std::string& key) -> std::optional<bool> {
        auto lease = pool.acquire(std::chrono::seconds(2));
        // No free connection means no answer, not an unknown key. DoorKeys does not remember it,
        // so the next request tries again.
        if (!lease) return std::nullopt;
        // The third argument true of set_config limits each setting to this transaction. That is
        // why BEGIN must come first and COMMIT last: otherwise the role and headers would not be
        // in force for the query, or would not end with it. The key travels as a parameter inside
        // JSON, not as part of the SQL text.
        const auto outcomes = pg_pipeline(
            lease->get(), {{"BEGIN", {}},
                           {"SELECT set_config('role', 'anon', true), "
                            "set_config('request.jwt.claims', '{\"role\":\"anon\"}', true), "
                            "set_config('request.headers', $1, true), "
                            "set_config('statement_timeout', '2000', true)",
                            {nlohmann::json{{"x-checkin-key", key}}.dump(
                                -1, ' ', false, nlohmann::json::error_handler_t::replace)}},
                           {"SELECT private.kiosk_event_id() IS NOT NULL", {}},
                           {"COMMIT", {}}});
        // All four statements must succeed before the third result, at index 2, is read.
        for (const auto& o : outcomes)
            if (!o.ok()) return std::nullopt;
        const PGresult* r = outcomes[2].result.get();
        // libpq returns a boolean in text form as "t" or "f".
        return PQntuples(r) == 1 && std::string(PQgetvalue(r, 0, 0)) == "t";
    };
}

std::string headers_json(const httplib::Request& req, const std::string& client, bool proxied) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [k, v] : req.headers) {
        // The library itself adds these four entries to the header map to describe the socket; the
        // client did not send them.
        if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT")
            continue;
        // Names are lowercased so that the database finds them however they were written. If a
        // header occurs twice, the value visited last wins. An x-forwarded-for from the caller
        // also lands here, and the assignment below overwrites it.
        j[lower(k)] = v;
    }
    // The gateway is the edge: the database learns the caller's own address, never one the
    // caller wrote itself (the door's throttle counts failures per client by it). Only the
    // calls that try codes need the local caller's user, so only they pay for the lookup.
    const std::string resource = req.matches.size() > 1 ? std::string(req.matches[1]) : "";
    // Behind a trusted proxy the client is the address it forwarded; the local user of
    // the proxy's socket would be the same for everyone.
    j["x-forwarded-for"] =
        !proxied && (resource == "rpc/open_checkin" || resource == "rpc/board_figures")
            ? client_identity({req.remote_addr, req.remote_port, req.local_addr, req.local_port})
            : client;
    // Header values may hold bytes that are not valid UTF-8. The replace handler substitutes them,
    // where the default would throw and turn the request into a 500.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

QueryParams query_params(const httplib::Request& req) {
    // httplib keeps parameters in a sorted multimap; the order of filters does not matter.
    QueryParams q;
    for (const auto& [k, v] : req.params) q.emplace_back(k, v);
    return q;
}

}  // namespace

HttpServer::HttpServer(const Config& config, const InstallationKeys& keys, PgPool& pool,
                       SchemaHolder& schema, AuthService& auth, std::ostream& access_log)
    : config_(config),
      keys_(keys),
      tokens_(keys.jwt_secret),
      pool_(pool),
      schema_(schema),
      auth_(auth),
      access_log_(access_log),
      cors_(config.cors_origins),
      // As long as a signed-out session's token may still pass: a door of a finished meeting
      // keeps its lane for a moment, a made-up key never gets one.
      door_keys_(database_door_lookup(pool), std::chrono::milliseconds(config.session_cache_ms)),
      server_(ConnectionLimits{config.max_header_bytes, config.max_headers,
                               std::chrono::seconds(config.request_deadline_seconds),
                               std::chrono::seconds(config.head_deadline_seconds),
                               static_cast<size_t>(config.max_connections_per_client)}) {
    // Workers wait on the network as much as on the database: several addresses' full
    // share of connections must still leave workers for the door.
    const size_t threads = static_cast<size_t>(
        std::max({64, config.pool_size * 8, config.max_connections_per_client * 4}));
    // With the defaults the count is max(64, 8 * 8, 32 * 4) = 128, so one address with its 32
    // connections can hold at most a quarter of the workers. The count is captured by value, as
    // the constructor has returned by the time the library calls this.
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_.set_payload_max_length(config.max_body_bytes);
    server_.set_read_timeout(config.read_timeout_seconds, 0);
    server_.set_write_timeout(10, 0);
    server_.set_keep_alive_max_count(10000);
    // An idle kept-alive connection occupies a worker, so it is given up after 5 seconds without a
    // new request.
    server_.set_keep_alive_timeout(5);
    // Headers and body go out in separate writes; without this, Nagle + delayed ACK add ~40 ms.
    server_.set_tcp_nodelay(true);
    install_routes();
}

// Registers the hooks and then the routes. The library tries patterns in the order of
// registration, so the specific paths must stay ahead of the catch-all ones at the end.
void HttpServer::install_routes() {
    server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
        t_role.clear();
        // Unhandled lets the library go on to the routes; Handled would end the request here.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Preflights are answered for every path without a key, because browsers do not attach the
    // apikey header's value to them.
    server_.Options(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) {
        res.status = 204;
        for (const auto& [k, v] : cors_.preflight_headers(req.get_header_value("Origin")))
            res.set_header(k, v);
    });
    server_.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Preflight headers were already set by the OPTIONS route, and adding these as well would
        // send the same names twice.
        if (req.method == "OPTIONS") return;
        for (const auto& [k, v] : cors_.response_headers(req.get_header_value("Origin")))
            res.set_header(k, v);
    });
    server_.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& req, httplib::Response& res) {
            // The library calls this for error statuses from handlers too. A body means that the
            // answer is already complete, so it must not be replaced.
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            if (auto limited = limit_answer(req, res.status)) {
                send(res, *limited);
                close_connection(res);
            } else if (res.status == 404)
                send(res, gateway_error(404, "no Route matched with those values"));
            else if (res.status >= 500)
                send(res, error_answer(errors::internal()));
            else
                return httplib::Server::HandlerResponse::Unhandled;
            return httplib::Server::HandlerResponse::Handled;
        }));
    server_.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            // The exception's text stays out of the answer; the client sees only the general
            // internal error.
            send(res, error_answer(errors::internal()));
        });
    server_.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        // This must come first: the answer is still held back in the stream, and the client would
        // otherwise wait for the log lock and the flush.
        GuardedServer::send_answer();
        const std::string client = client_of(req);
        const std::string line =
            access_log_line({std::chrono::system_clock::now(), req.method, req.path, res.status,
                             t_role, client, res.body.size()});
        // The line is built before the lock is taken, so workers queue only for the write itself.
        // One write per line under the lock keeps lines of different workers apart.
        std::lock_guard lock(log_mutex);
        access_log_.write(line.data(), static_cast<std::streamsize>(line.size()));
        access_log_.flush();
    });

    // Bodies are read only through read_body, which counts them however they are framed.
    server_.Get(R"(/rest/v1/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        // HEAD requests arrive here too, since the library serves them from the GET routes;
        // handle_rest tells them apart by req.method.
        handle_rest(req, res, "");
    });
    auto rest = [this](const httplib::Request& req, httplib::Response& res,
                       const httplib::ContentReader& reader) {
        std::string body;
        // When read_body returns false it has already filled in the refusal, so the handler must
        // leave the response alone.
        if (read_body(req, res, reader, body)) handle_rest(req, res, body);
    };
    server_.Post(R"(/rest/v1/(.*))", rest);
    server_.Patch(R"(/rest/v1/(.*))", rest);
    server_.Delete(R"(/rest/v1/(.*))", rest);
    server_.Get(R"(/auth/v1/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        handle_auth(req, res, "");
    });
    auto auth = [this](const httplib::Request& req, httplib::Response& res,
                       const httplib::ContentReader& reader) {
        std::string body;
        if (read_body(req, res, reader, body)) handle_auth(req, res, body);
    };
    server_.Post(R"(/auth/v1/(.*))", auth);
    server_.Put(R"(/auth/v1/(.*))", auth);
    // Takes the reader without using it, so the body of an unroutable request is not loaded into
    // memory. The unread bytes are also why the connection has to close.
    auto nowhere = [](const httplib::Request&, httplib::Response& res,
                      const httplib::ContentReader&) {
        send(res, gateway_error(404, "no Route matched with those values"));
        close_connection(res);
    };
    // These also catch methods that a known prefix lacks, such as PUT under /rest/v1/ or PATCH
    // under /auth/v1/. An unknown GET path has no route and gets its 404 body from the error
    // handler.
    server_.Post(R"(.*)", nowhere);
    server_.Put(R"(.*)", nowhere);
    server_.Patch(R"(.*)", nowhere);
    server_.Delete(R"(.*)", nowhere);
}

// Returns true with the complete body, which may be empty, or false once a refusal is in res and
// the connection is marked for closing. Errors take the shape of the API that the path belongs to.
bool HttpServer::read_body(const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& reader, std::string& body) {
    const bool auth = is_auth_path(req);
    auto refuse = [&](const HttpAnswer& answer) {
        send(res, answer);
        close_connection(res);
        return false;
    };
    auto too_large = [&] {
        return refuse(auth ? auth_error_answer(auth_errors::request_too_large())
                           : error_answer(errors::payload_too_large()));
    };
    // Without a length or chunks a request has no body.
    if (!is_chunked(req) && !req.has_header("Content-Length")) return true;
    // A declared length is judged before any of the body is read: with the default limit of
    // 1048576 bytes, 1048577 is refused at once. A chunked request without the header reads as 0
    // here and is counted while it arrives.
    if (req.get_header_value<uint64_t>("Content-Length") > config_.max_body_bytes)
        return too_large();
    if (req.is_multipart_form_data())
        return refuse(auth ? auth_error_answer(auth_errors::bad_json())
                           : error_answer(errors::invalid_body("Empty or invalid json")));
    BodyLimit limit(config_.max_body_bytes);
    // Returning false from the callback stops the reader, so complete is false both for a body
    // over the limit and for a broken connection. That is why limit.exceeded() has to be asked
    // first.
    const bool complete =
        reader([&](const char* data, size_t size) { return limit.append(body, data, size); });
    if (limit.exceeded()) return too_large();
    if (complete) return true;
    // A body cut off by the deadline gets a timeout error; one cut off for another reason is
    // reported as invalid JSON.
    if (GuardedServer::current_fault() == ReadFault::DeadlinePassed)
        return refuse(auth ? auth_error_answer(auth_errors::request_timeout())
                           : error_answer(errors::request_timeout()));
    return refuse(auth ? auth_error_answer(auth_errors::bad_json())
                       : error_answer(errors::invalid_body("Empty or invalid json")));
}

void HttpServer::handle_rest(const httplib::Request& req, httplib::Response& res,
                             const std::string& body) {
    auto identity = resolve_identity(req, tokens_);
    if (auto* refused = std::get_if<HttpAnswer>(&identity)) return send(res, *refused);
    const auto& who = std::get<RequestIdentity>(identity);
    // Set only after the identity is settled, so a request refused for its key or token is logged
    // with an empty role.
    t_role = who.role;
    RawRestRequest raw;
    raw.method = req.method;
    raw.resource = req.matches[1];
    raw.query = query_params(req);
    raw.accept = req.get_header_value("Accept");
    raw.prefer = req.get_header_value("Prefer");
    raw.body = body;
    const std::string profile = req.get_header_value(
        req.method == "GET" || req.method == "HEAD" ? "Accept-Profile" : "Content-Profile");
    // A missing profile header means public. The check stands ahead of pool_ticket, so a request
    // for another schema costs no door lookup.
    if (!profile.empty() && profile != "public") {
        return send(
            res, error_answer({406, "PGRST106", "The schema must be one of the following: public",
                               std::nullopt, std::nullopt}));
    }
    RequestSettings settings;
    const std::string client = client_of(req);
    // The proxy test uses the socket's peer, not client, which may already be the forwarded
    // address.
    settings.headers_json =
        headers_json(req, client, is_trusted_proxy(req.remote_addr, config_.trusted_proxies));
    settings.method = req.method;
    settings.path = req.path;
    settings.statement_timeout_ms = config_.statement_timeout_ms;
    settings.max_response_bytes = config_.max_response_bytes;
    // Comes after all the refusals above because it may query the database for a door key that is
    // not cached.
    settings.share = pool_ticket(req, client, who, door_keys_);
    send(res, execute_rest(pool_, schema_, raw, who, settings));
}

void HttpServer::handle_auth(const httplib::Request& req, httplib::Response& res,
                             const std::string& body) {
    AuthRequest a;
    a.method = req.method;
    // The route's match lacks the leading slash: /auth/v1/verify gives "verify", which becomes
    // "/verify" for the comparison below.
    a.path = "/" + std::string(req.matches[1]);
    // Confirmation links are opened from a message, without the app's key.
    if (a.path != "/verify") {
        if (auto refused = check_api_key(req, tokens_, nullptr)) return send(res, *refused);
    }
    a.query = query_params(req);
    a.body = body;
    // The bearer token is passed on as sent; this method checks only the API key.
    a.bearer = bearer_token(req);
    a.client_ip = client_of(req);
    // The log shows "auth" in place of a role for requests that got past the key check.
    t_role = "auth";
    send(res, auth_.handle(a));
}

// The one place that decides who the client is. The log, the headers for the database, the pool
// share and the auth requests all use it, so they agree on the address.
std::string HttpServer::client_of(const httplib::Request& req) const {
    return forwarded_client(req.remote_addr, req.get_header_value("X-Forwarded-For"),
                            config_.trusted_proxies);
}

// Blocks while the server runs. The order matters: the backlog can be widened only on a bound
// socket and should be in place before connections are accepted. A failed bind returns false,
// while a failed widening is only reported and the server starts with the library's shorter queue.
bool HttpServer::listen() {
    if (!server_.bind_to_port(config_.host, config_.port)) return false;
    if (!server_.widen_backlog(1024)) std::cerr << "tessaro-backend: Warteschlange bleibt kurz\n";
    return server_.listen_after_bind();
}

// Meant for another thread, since listen is still blocking its own. Idle connections notice the
// closed server socket within about 50 ms, the longest single wait in wait_for_request.
void HttpServer::stop() { server_.stop(); }

}  // namespace tessaro::gateway

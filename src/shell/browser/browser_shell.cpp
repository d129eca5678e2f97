// The browser-window shell: the host serves the UI and the bridge on one loopback
// port (Boost.Beast over Asio) and shows them in an app window of the installed
// browser. Everything system-specific goes through side.h.
#include "shell/browser/browser_shell.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <csignal>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "host/bridge/base64.h"
#include "host/bridge/bridge_core.h"
#include "host/bridge/bridge_script.h"
#include "host/bridge/download_command.h"
#include "host/browser_window/browser_port.h"
#include "host/browser_window/launch_page.h"
#include "host/browser_window/loopback_guard.h"
#include "host/browser_window/window_lifetime.h"
#include "host/connection/key_pin.h"
#include "host/page/content_policy.h"
#include "host/page/ui_files.h"
#include "host/system/app_folders.h"
#include "host/system/download_name.h"
#include "host/system/private_file.h"
#include "host/system/utf8_path.h"
#include "shell/browser/system_seam.h"

namespace tessaro::shell::browser {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Exports are the largest things the page sends; a member register as CSV stays
// far below this.
constexpr std::size_t kLargestMessage = 64u << 20;
constexpr std::size_t kLargestRequest = 16u << 10;

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::optional<std::string_view> header(const http::request<http::string_body>& request,
                                       http::field field) {
    const auto it = request.find(field);
    if (it == request.end()) return std::nullopt;
    return std::string_view(it->value().data(), it->value().size());
}

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

std::vector<std::string> split_words(const char* text) {
    std::vector<std::string> words;
    std::istringstream in(text ? text : "");
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The app window: its own profile, no first-run pages, nothing fetched behind the
// user's back. TESSARO_BROWSER_ARGS adds to it (tests: remote debugging).
std::vector<std::string> browser_arguments(const std::string& address,
                                           const std::filesystem::path& profile,
                                           const host::Connection& connection) {
    std::vector<std::string> args{"--app=" + address,
                                  "--user-data-dir=" + host::path_to_utf8(profile),
                                  "--no-first-run",
                                  "--no-default-browser-check",
                                  "--disable-background-networking",
                                  "--disable-sync",
                                  "--disable-component-update",
                                  "--disable-default-apps",
                                  "--disable-features=Translate,MediaRouter",
                                  "--password-store=basic"};
    // A paired server shows a certificate no authority signed: the browser takes its key,
    // and only its key, as Chromium and Edge do for a profile of their own.
    if (connection.mode == host::Connection::Mode::remote && !connection.pin.empty())
        args.push_back("--ignore-certificate-errors-spki-list=" +
                       std::string(host::key_pin_digest(connection.pin)));
    for (auto& extra : split_words(std::getenv("TESSARO_BROWSER_ARGS")))
        args.push_back(std::move(extra));
    return args;
}

// TESSARO_BROWSER_PORT moves the installation's default (tests run beside each other).
unsigned short preferred_port() {
    const char* chosen = std::getenv("TESSARO_BROWSER_PORT");
    return chosen ? host::parse_port(chosen).value_or(host::kDefaultBrowserPort)
                  : host::kDefaultBrowserPort;
}

long long seconds_since_epoch() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A dismissible note across the top of the window, before the app's own scripts run.
std::string notice_script(const std::string& text) {
    auto quoted = nlohmann::json(text).dump();
    for (std::size_t at = 0; (at = quoted.find('<', at)) != std::string::npos;)
        quoted.replace(at, 1, "\\u003c");
    return "addEventListener('DOMContentLoaded',()=>{const n=document.createElement('div');"
           "n.setAttribute('role','alert');n.textContent=" +
           quoted +
           ";n.style.cssText='position:fixed;left:0;right:0;top:0;z-index:2147483647;"
           "padding:10px 48px 10px 16px;background:#fff4d6;color:#3d2c00;border-bottom:1px "
           "solid #e0b84a;font:14px/1.4 system-ui,sans-serif';const b=document.createElement("
           "'button');b.textContent='\\u00d7';b.setAttribute('aria-label','Hinweis schließen');"
           "b.style.cssText='position:absolute;right:8px;top:4px;border:0;background:none;"
           "font-size:22px;cursor:pointer;color:inherit';b.onclick=()=>n.remove();n.append(b);"
           "document.body.append(n)});";
}

std::vector<unsigned short> port_candidates(const std::filesystem::path& data_dir) {
    return host::browser_port_candidates(host::read_browser_port(host::browser_port_file(data_dir)),
                                         preferred_port());
}

class BrowserShell;

// One page's bridge over its WebSocket.
class BridgeSession : public std::enable_shared_from_this<BridgeSession> {
public:
    BridgeSession(tcp::socket socket, BrowserShell& shell)
        : ws_(std::move(socket)), shell_(shell) {}
    ~BridgeSession();

    // `token` is the one the page connected with.
    void start(http::request<http::string_body> request, std::string token);
    void send(std::string text);
    void emit(const std::string& event, const nlohmann::json& payload) {
        if (bridge_) bridge_->emit(event, payload);
    }

private:
    void read();
    void write_next();

    websocket::stream<beast::tcp_stream> ws_;
    BrowserShell& shell_;
    beast::flat_buffer buffer_;
    std::deque<std::string> outbox_;
    std::unique_ptr<host::Bridge> bridge_;
};

class BrowserShell final : public Shell {
public:
    BrowserShell(ShellOptions options, std::filesystem::path browser)
        : options_(std::move(options)), browser_(std::move(browser)) {}

    // Takes the first free port of the installation's candidates.
    bool listen(std::string& why_not) {
        const auto port_file = host::browser_port_file(options_.data_dir);
        const auto remembered = host::read_browser_port(port_file);
        bool remembered_taken = false;
        for (const auto port : port_candidates(options_.data_dir)) {
            beast::error_code ec;
            acceptor_.open(tcp::v4(), ec);
#ifndef _WIN32
            // The same port again right after the last start, despite its closed
            // connections. (On Windows this option would let others take the port.)
            if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
#endif
            if (!ec) acceptor_.bind({asio::ip::make_address_v4("127.0.0.1"), port}, ec);
            if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
            if (!ec) {
                port_ = port;
                host::write_browser_port(port_file, port);
                keep_secret();
                if (remembered_taken) {
                    port_notice_ = host::port_taken_notice(*remembered, port);
                    std::cerr << "Tessaro: " << port_notice_ << '\n';
                }
                return true;
            }
            // A second start found no Tessaro of this user answering there.
            if (remembered && port == *remembered) remembered_taken = true;
            acceptor_.close(ec);
        }
        why_not = "Kein freier Port für das Programmfenster gefunden";
        return false;
    }

    int run(const host::CommandTable& commands) override {
        commands_ = &commands;
        remove_stale_launch_pages();
        accept();
        if (browser_.empty()) return serve_without_window();
        std::string why_not;
        std::string address;
        const auto args = window_arguments(why_not, &address);
        std::shared_ptr<Process> window = args ? start_process(browser_, *args, why_not) : nullptr;
        if (!window) {
            forget_launch_pages();
            std::cerr << "Tessaro: " << why_not << '\n';
            return 1;
        }
        // Stopping the program (logging out) closes its window, which ends the host.
        asio::signal_set signals(io_, SIGINT, SIGTERM);
        signals.async_wait([this, window](const beast::error_code& ec, int) {
            if (ec) return;
            window->terminate();
            io_.stop();
        });
        std::cerr << "Tessaro: Programmfenster unter http://127.0.0.1:" << port_ << "/\n";
        if (std::getenv("TESSARO_PRINT_APP_ADDRESS")) std::cout << address << std::endl;
        // Closing the app window ends the browser process and with it the host.
        browser_running_ = true;
        std::thread([this, window] {
            window->wait();
            asio::post(io_, [this] {
                browser_running_ = false;
                follow_lifetime(host::LifetimeEvent::browser_ended);
            });
        }).detach();
        io_.run();
        forget_launch_pages();
        return 0;
    }

    void emit(const std::string& event, const nlohmann::json& payload) override {
        asio::post(io_, [this, event, payload] {
            for (auto* session : sessions_) session->emit(event, payload);
        });
    }

    void connection_changed() override {
        asio::post(io_, [this] {
            switch (host::how_page_follows(served_, options_.connection.current())) {
                case host::PageFollows::as_it_is:
                    return;
                case host::PageFollows::takes_over:
                    // The pages take the address themselves; later ones get it from the start.
                    served_ = host::page_connection_now(options_.connection);
                    return;
                case host::PageFollows::reloads:
                    break;
            }
            for (auto* session : sessions_) session->send(R"({"kind":"reload"})");
        });
    }

    // --- for the sessions --------------------------------------------------------
    host::WindowSide window_side(BridgeSession& session) {
        host::WindowSide side;
        side.run_on_main = [io = &io_](std::function<void()> fn) {
            asio::post(*io, std::move(fn));
        };
        side.post_to_page = [&session](const host::PageCall& call) {
            session.send(call.to_message());
        };
        side.open_externally = &open_with_system;
        side.probe = &host::probe_health_in_background;
        side.connection_changed = [this] { connection_changed(); };
        side.add_commands = [this](host::CommandRegistry& registry) {
            host::register_download_command(
                registry, [this](const std::string& file_name, const std::string& bytes) {
                    return save_download(file_name, bytes);
                });
        };
        return side;
    }

    const host::CommandTable& commands() const { return *commands_; }
    const ShellOptions& options() const { return options_; }
    void add(BridgeSession* session) {
        sessions_.insert(session);
        page_seen_ = true;
    }

    // The window's page has arrived: its token now lasts (the page reloads), and its launch
    // page has done its job.
    void connected(const std::string& token) {
        for (auto& window : tokens_)
            if (window.value == token) window.kept = true;
        const auto launch = launches_.find(token);
        if (launch == launches_.end()) return;
        std::error_code ec;
        std::filesystem::remove(launch->second, ec);
        launches_.erase(launch);
    }
    void remove(BridgeSession* session) {
        // Sessions still pending while the host is torn down end after the set they were in.
        if (shutting_down_) return;
        sessions_.erase(session);
        follow_lifetime(host::LifetimeEvent::page_left);
    }

    ~BrowserShell() override { shutting_down_ = true; }

private:
    void follow_lifetime(host::LifetimeEvent event) {
        // A host serving for others' browsers runs until it is stopped.
        if (browser_.empty()) return;
        const auto decision =
            host::decide_lifetime(event, {browser_running_, page_seen_, sessions_.size()});
        switch (decision.verdict) {
            case host::LifetimeVerdict::keep_serving:
                return;
            case host::LifetimeVerdict::end_now:
                io_.stop();
                return;
            case host::LifetimeVerdict::end_unless_a_page_connects:
                if (event == host::LifetimeEvent::browser_ended)
                    std::cerr << "Tessaro: Der Browser hat das Fenster an einen bereits "
                                 "laufenden Browser übergeben\n";
                end_timer_.expires_after(decision.within);
                end_timer_.async_wait([this](const beast::error_code& ec) {
                    if (!ec && sessions_.empty()) io_.stop();
                });
                return;
        }
    }

    std::filesystem::path profile() const {
        return host::browser_profile_folder(options_.data_dir);
    }

    // Someone else opens the address (tests, or a user who wants their own browser): it
    // goes to stdout only, and the host runs until it is stopped.
    int serve_without_window() {
        auto token = hex(random_bytes(16));
        std::cout << host::app_address(port_, token) << std::endl;
        // The user asked for this address; it admits until the host stops.
        tokens_.push_back({std::move(token), std::chrono::steady_clock::now(), true});
        asio::signal_set signals(io_, SIGINT, SIGTERM);
        signals.async_wait([this](const beast::error_code& ec, int) {
            if (!ec) io_.stop();
        });
        io_.run();
        return 0;
    }

    // A new window's browser arguments: a fresh token, handed over through a launch
    // page only the user can read, so no command line ever shows it.
    std::optional<std::vector<std::string>> window_arguments(std::string& why_not,
                                                             std::string* address = nullptr) {
        auto token = hex(random_bytes(16));
        const auto app = host::app_address(port_, token);
        const auto file =
            host::launch_folder(options_.data_dir) / host::launch_file_name(hex(random_bytes(12)));
        if (!write_private_file(file, host::launch_page(app), why_not)) return std::nullopt;
        forget_unused_tokens();
        launches_[token] = file;
        tokens_.push_back({std::move(token), std::chrono::steady_clock::now()});
        if (address) *address = app;
        return browser_arguments(host::file_url(host::generic_path_to_utf8(file)), profile(),
                                 options_.connection.current());
    }

    // Tokens no page collected in time, and their launch pages.
    void forget_unused_tokens() {
        const auto now = std::chrono::steady_clock::now();
        std::error_code ec;
        std::erase_if(tokens_, [&](const host::WindowToken& token) {
            if (host::token_is_live(token, now)) return false;
            if (const auto launch = launches_.find(token.value); launch != launches_.end()) {
                std::filesystem::remove(launch->second, ec);
                launches_.erase(launch);
            }
            return true;
        });
    }

    // A fresh secret per running host, so what a second start proves holds for this one.
    void keep_secret() {
        secret_ = hex(random_bytes(32));
        if (!host::replace_private_file(host::browser_secret_file(options_.data_dir), secret_)) {
            std::cerr << "Tessaro: Der Schlüssel für weitere Fenster kann nicht gespeichert "
                         "werden; ein zweiter Start öffnet kein Fenster in diesem Programm\n";
            secret_.clear();
        }
    }

    // The proof this host answers with, or nullopt when the caller has not shown that it
    // knows the secret.
    std::optional<std::string> take_open_window_claim(const std::string& value) {
        const auto now = seconds_since_epoch();
        host::forget_old_claims(seen_claims_, now);
        const auto claim = host::parse_open_window_header(value);
        std::optional<std::string> refusal = "Anfrage unlesbar";
        if (claim && !secret_.empty())
            refusal = host::open_window_refusal(
                *claim,
                hmac_sha256_hex(
                    secret_, host::open_window_claim_text(port_, claim->issued_at, claim->nonce)),
                now, seen_claims_);
        if (refusal) {
            std::cerr << "Tessaro: Wunsch nach einem weiteren Fenster abgelehnt (" << *refusal
                      << ")\n";
            return std::nullopt;
        }
        seen_claims_[claim->nonce] = claim->issued_at;
        return hmac_sha256_hex(secret_, host::open_window_answer_text(port_, claim->nonce));
    }

    void forget_launch_pages() {
        std::error_code ec;
        for (const auto& [token, file] : launches_) std::filesystem::remove(file, ec);
        launches_.clear();
    }

    // Left behind by a host that did not end on its own; their tokens died with it. A
    // recent one may still be on its way to a window of another running host.
    void remove_stale_launch_pages() {
        std::error_code ec;
        const auto now = std::filesystem::file_time_type::clock::now();
        for (const auto& entry :
             std::filesystem::directory_iterator(host::launch_folder(options_.data_dir), ec)) {
            if (!host::is_launch_file_name(entry.path().filename().string())) continue;
            std::error_code stat_ec;
            const auto written = entry.last_write_time(stat_ec);
            if (!stat_ec && now - written > std::chrono::minutes(10))
                std::filesystem::remove(entry.path(), stat_ec);
        }
    }

    void accept() {
        acceptor_.async_accept(io_, [this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            serve(std::make_shared<beast::tcp_stream>(std::move(socket)));
            accept();
        });
    }

    // --- plain HTTP: the UI's files, a second start's window, the upgrade -------
    void serve(std::shared_ptr<beast::tcp_stream> stream) {
        auto buffer = std::make_shared<beast::flat_buffer>();
        auto parser = std::make_shared<http::request_parser<http::string_body>>();
        parser->body_limit(kLargestRequest);
        stream->expires_after(std::chrono::seconds(30));
        http::async_read(*stream, *buffer, *parser,
                         [this, stream, buffer, parser](beast::error_code ec, std::size_t) {
                             if (ec) return;
                             handle(stream, parser->release());
                         });
    }

    void handle(std::shared_ptr<beast::tcp_stream> stream,
                http::request<http::string_body> request) {
        const auto host_name = header(request, http::field::host).value_or("");
        const auto origin = header(request, http::field::origin);
        const auto target = view(request.target());
        if (websocket::is_upgrade(request)) {
            if (auto refusal = host::bridge_refusal(
                    {target, host_name, origin},
                    host::live_tokens(tokens_, std::chrono::steady_clock::now()), port_)) {
                std::cerr << "Tessaro: Verbindung zur Brücke abgelehnt (" << *refusal << ")\n";
                return respond(stream, request, http::status::forbidden, "Abgelehnt\n");
            }
            stream->expires_never();
            auto session = std::make_shared<BridgeSession>(stream->release_socket(), *this);
            session->start(std::move(request), host::token_in_target(target));
            return;
        }
        const auto method = view(request.method_string());
        const auto open_it = request.find(std::string(host::kOpenWindowHeader));
        const auto open_header = open_it == request.end() ? std::optional<std::string>()
                                                          : std::string(view(open_it->value()));
        if (host::is_open_window_request(method, target, host_name, origin, open_header.has_value(),
                                         port_)) {
            const auto answer = take_open_window_claim(*open_header);
            if (!answer) return respond(stream, request, http::status::forbidden, "Abgelehnt\n");
            open_window();
            return respond(stream, request, http::status::no_content, "",
                           "text/plain; charset=utf-8",
                           {{std::string(host::kOpenWindowProofHeader), *answer}});
        }
        switch (host::judge_ui_request(method, host_name, port_)) {
            case host::UiRequestVerdict::wrong_host:
                return respond(stream, request, http::status::misdirected_request,
                               "Falscher Host\n");
            case host::UiRequestVerdict::wrong_method:
                return respond(stream, request, http::status::method_not_allowed,
                               "Nur Lesen erlaubt\n");
            case host::UiRequestVerdict::serve:
                break;
        }
        const auto file = host::resolve_ui_file(options_.ui_root, target);
        std::string body;
        if (file) {
            std::ifstream in(file->path, std::ios::binary);
            std::stringstream contents;
            contents << in.rdbuf();
            body = contents.str();
            if (!in) return respond(stream, request, http::status::not_found, "");
        } else {
            return respond(stream, request, http::status::not_found, "Datei nicht gefunden\n");
        }
        std::map<std::string, std::string> policy;
        if (file->path.filename() == "index.html") {
            // What the page is given and the content policy it is served with are one snapshot.
            served_ = host::page_connection_now(options_.connection);
            body = with_page_scripts(std::move(body));
            policy["Content-Security-Policy"] = host::page_content_policy(served_);
        }
        const bool head = request.method() == http::verb::head;
        respond(stream, request, http::status::ok, head ? "" : std::move(body), file->mime_type,
                policy);
    }

    // Pages learn the backend and get their bridge before their own scripts run.
    std::string with_page_scripts(std::string html) {
        auto scripts = "<script>" + websocket_bridge_script() + "</script><script>" +
                       connection_script(served_, "") + "</script>";
        if (!port_notice_.empty())
            scripts += "<script>" + notice_script(port_notice_) + "</script>";
        const auto head = html.find("<head>");
        if (head == std::string::npos) return scripts + html;
        return html.insert(head + 6, scripts);
    }

    void respond(std::shared_ptr<beast::tcp_stream> stream,
                 const http::request<http::string_body>& request, http::status status,
                 std::string body, const std::string& type = "text/plain; charset=utf-8",
                 const std::map<std::string, std::string>& extra = {}) {
        auto response =
            std::make_shared<http::response<http::string_body>>(status, request.version());
        response->set(http::field::content_type, type);
        for (const auto& [name, value] : extra) response->set(name, value);
        // The window may reach exactly the backend it is connected to.
        if (!extra.count("Content-Security-Policy"))
            response->set("Content-Security-Policy",
                          host::content_security_policy(options_.connection.current().url));
        response->set(http::field::cache_control, "no-cache");
        response->set("X-Content-Type-Options", "nosniff");
        response->set("Referrer-Policy", "no-referrer");
        response->body() = std::move(body);
        response->prepare_payload();
        const bool keep_alive = request.keep_alive() && status == http::status::ok;
        response->keep_alive(keep_alive);
        http::async_write(*stream, *response,
                          [this, stream, response, keep_alive](beast::error_code ec, std::size_t) {
                              if (ec) return;
                              if (keep_alive) return serve(stream);
                              stream->socket().shutdown(tcp::socket::shutdown_send, ec);
                          });
    }

    void open_window() {
        std::string no_page;
        auto args = window_arguments(no_page);
        if (!args) {
            std::cerr << "Tessaro: " << no_page << '\n';
            return;
        }
        std::thread([browser = browser_, args = std::move(*args)] {
            std::string why_not;
            // Usually hands the window to the running browser and ends at once.
            if (auto process = start_process(browser, args, why_not))
                process->wait();
            else
                std::cerr << "Tessaro: " << why_not << '\n';
        }).detach();
    }

    // Downloads from the page: same folder and naming rule as in the GTK window,
    // and the same report to every page that listens.
    host::CommandOutcome save_download(const std::string& file_name, const std::string& bytes) {
        const auto folder = host::current_app_folders().downloads;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        const auto target = host::unique_download_path(folder, host::safe_download_name(file_name),
                                                       [](const std::filesystem::path& p) {
                                                           std::error_code e;
                                                           return std::filesystem::exists(p, e);
                                                       });
        bool saved = false;
        {
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            saved = static_cast<bool>(out);
        }
        if (!saved) std::cerr << "Download fehlgeschlagen: " << target << '\n';
        const auto report = host::download_report(file_name, target, saved);
        for (auto* session : sessions_)
            session->emit(host::event_name(host::HostEvent::download_finished), report);
        return {true, nullptr, ""};
    }

    ShellOptions options_;
    std::filesystem::path browser_;
    bool shutting_down_ = false;
    asio::io_context io_;
    tcp::acceptor acceptor_{io_};
    asio::steady_timer end_timer_{io_};
    bool browser_running_ = false;
    bool page_seen_ = false;
    unsigned short port_ = 0;
    // One per window; once its page has connected it admits to the bridge for as long as
    // the host runs, so a page keeps its bridge across reloads.
    std::vector<host::WindowToken> tokens_;
    std::string secret_;
    // Nonces of the second starts' claims already taken, by their time.
    std::map<std::string, long long> seen_claims_;
    // Set when another program held the remembered port.
    std::string port_notice_;
    // Launch pages not yet used, by their window's token.
    std::map<std::string, std::filesystem::path> launches_;
    const host::CommandTable* commands_ = nullptr;
    std::set<BridgeSession*> sessions_;
    // What the last page served was given.
    host::PageConnection served_;
};

BridgeSession::~BridgeSession() { shell_.remove(this); }

void BridgeSession::start(http::request<http::string_body> request, std::string token) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(kLargestMessage);
    ws_.async_accept(
        request, [self = shared_from_this(), token = std::move(token)](beast::error_code ec) {
            if (ec) return;
            self->shell_.connected(token);
            self->bridge_ = std::make_unique<host::Bridge>(self->shell_.commands(),
                                                           self->shell_.options().connection,
                                                           self->shell_.window_side(*self));
            self->shell_.add(self.get());
            self->read();
        });
}

void BridgeSession::read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return;
        const auto text = beast::buffers_to_string(self->buffer_.data());
        self->buffer_.consume(self->buffer_.size());
        if (self->ws_.got_text()) self->bridge_->receive(std::string_view(text));
        self->read();
    });
}

void BridgeSession::send(std::string text) {
    outbox_.push_back(std::move(text));
    if (outbox_.size() == 1) write_next();
}

void BridgeSession::write_next() {
    ws_.text(true);
    ws_.async_write(asio::buffer(outbox_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (ec) return;
                        self->outbox_.pop_front();
                        if (!self->outbox_.empty()) self->write_next();
                    });
}

}  // namespace

bool hand_over_to_running_host(const std::filesystem::path& data_dir) {
    const auto port = host::read_browser_port(host::browser_port_file(data_dir));
    const auto secret = host::read_browser_secret(host::browser_secret_file(data_dir));
    if (!port || !secret) return false;
    host::OpenWindowClaim claim{seconds_since_epoch(), hex(random_bytes(16)), ""};
    claim.proof =
        hmac_sha256_hex(*secret, host::open_window_claim_text(*port, claim.issued_at, claim.nonce));
    asio::io_context io;
    beast::tcp_stream stream(io);
    beast::flat_buffer buffer;
    http::request<http::empty_body> request(http::verb::post, std::string(host::kOpenWindowPath),
                                            11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(*port));
    request.set(std::string(host::kOpenWindowHeader), host::open_window_header(claim));
    http::response<http::string_body> response;
    bool answered = false;
    // Whatever holds the port gets a few seconds to prove it is a running Tessaro.
    stream.expires_after(std::chrono::seconds(3));
    stream.async_connect(
        tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), *port), [&](beast::error_code ec) {
            if (ec) return;
            http::async_write(stream, request, [&](beast::error_code written, std::size_t) {
                if (written) return;
                http::async_read(stream, buffer, response,
                                 [&](beast::error_code got, std::size_t) { answered = !got; });
            });
        });
    io.run();
    if (!answered || response.result() != http::status::no_content) return false;
    // Only the running Tessaro of this user can sign the answer; anyone else holding the
    // port gets no say over this start.
    const auto proof = response.find(std::string(host::kOpenWindowProofHeader));
    return proof != response.end() &&
           host::same_token(
               view(proof->value()),
               hmac_sha256_hex(*secret, host::open_window_answer_text(*port, claim.nonce)));
}

std::string browser_window_origins(const std::filesystem::path& data_dir) {
    return host::browser_origins(port_candidates(data_dir));
}

std::unique_ptr<Shell> serve_browser_window(const ShellOptions& options, std::string& why_not) {
    auto shell = std::make_unique<BrowserShell>(options, std::filesystem::path());
    if (!shell->listen(why_not)) return nullptr;
    return shell;
}

std::unique_ptr<Shell> create_browser_shell(const ShellOptions& options, std::string& why_not) {
    const auto browser = find_browser();
    if (!browser) {
#ifdef _WIN32
        why_not = "Kein Browser gefunden: bitte Microsoft Edge oder Google Chrome installieren";
#else
        why_not = "Kein Browser gefunden: bitte Chromium oder Google Chrome installieren";
#endif
        return nullptr;
    }
    auto shell = std::make_unique<BrowserShell>(options, *browser);
    if (!shell->listen(why_not)) return nullptr;
    return shell;
}

}  // namespace tessaro::shell::browser

#include <malloc.h>
#include <signal.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include "auth_service.h"
#include "auth_sessions.h"
#include "config.h"
#include "http_server.h"
#include "mail_config.h"
#include "mail_courier.h"
#include "mail_queue_worker.h"
#include "outbox.h"
#include "pg_pool.h"
#include "schema_loader.h"
#include "secrets.h"
#include "smtp_sender.h"

using namespace tessaro::gateway;

namespace {

// Answers of a few hundred kilobytes are built, copied into the HTTP response and freed on
// every request. With glibc's defaults each of them gets fresh pages (mmap, or the heap
// grown and trimmed back with madvise), so most of the gateway's time went to page faults
// and TLB flushes instead of work. Freed memory is kept for the next request instead; an
// answer beyond the threshold still gets pages of its own.
void keep_freed_memory_for_reuse() {
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
}

}  // namespace

int main(int argc, char** argv) {
    keep_freed_memory_for_reuse();
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::cout << usage_text();
            return 0;
        }
    }
    Config config;
    try {
        config = parse_config(argc, argv);
    } catch (const std::invalid_argument& e) {
        std::cerr << "tessaro-backend: " << e.what() << "\n\n" << usage_text();
        return 2;
    }
    // Set up before any thread starts (libcurl's global setup is not thread-safe).
    std::unique_ptr<SmtpSender> relay;
    if (!config.mail_config.empty()) {
        try {
            MailConfig mail = load_mail_config(config.mail_config);
            const char* security = mail.security == MailSecurity::StartTls ? "starttls"
                                   : mail.security == MailSecurity::Tls    ? "tls"
                                                                           : "none";
            std::cout << R"({"event":"mail_relay","host":")" << mail.host << R"(","port":)"
                      << mail.port << R"(,"security":")" << security << "\"}" << std::endl;
            relay = std::make_unique<SmtpSender>(std::move(mail));
        } catch (const std::exception& e) {
            std::cerr << "tessaro-backend: " << e.what() << std::endl;
            return 2;
        }
    }

    // Signals are taken by one thread only, so shutdown runs outside a signal handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    InstallationKeys keys;
    try {
        keys = load_or_create_keys(config.data_dir);
    } catch (const std::exception& e) {
        std::cerr << "tessaro-backend: " << e.what() << std::endl;
        return 1;
    }

    PgPool pool(
        "application_name=tessaro-backend connect_timeout=5",
        ShareLimits{static_cast<size_t>(config.pool_size), static_cast<size_t>(config.pool_share),
                    static_cast<size_t>(config.pool_reserved)},
        std::chrono::milliseconds(config.pool_share_wait_ms));
    SchemaHolder schema(pool);
    bool loaded = false;
    for (int attempt = 0; attempt < 30 && !loaded; ++attempt) {
        loaded = schema.reload();
        if (!loaded) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (!loaded) {
        std::cerr << "tessaro-backend: Datenbank nicht erreichbar (PGHOST/PGPORT/PGUSER/PGPASSWORD "
                     "prüfen)"
                  << std::endl;
        return 1;
    }

    std::ofstream log_file;
    if (!config.access_log.empty()) {
        log_file.open(config.access_log, std::ios::app);
        if (!log_file) {
            std::cerr << "tessaro-backend: Zugriffsprotokoll " << config.access_log
                      << " kann nicht geöffnet werden" << std::endl;
            return 1;
        }
    }
    Outbox outbox(config.data_dir + "/outbox");
    // With a relay, every message still goes to the outbox first and leaves it once sent.
    std::unique_ptr<MailCourier> courier;
    if (relay)
        courier =
            std::make_unique<MailCourier>(*relay, config.data_dir + "/mail-status.json", std::cout);
    // Mail the database queues (invitations) goes the same way.
    MailQueueWorker mail_queue("application_name=tessaro-mail-queue connect_timeout=5", outbox,
                               courier.get());
    SessionGuard sessions(database_session_lookup(pool),
                          std::chrono::milliseconds(config.session_cache_ms));
    install_rest_session_guard(&sessions);
    AuthService auth(pool, config, keys, outbox, courier.get(), &sessions);
    AuthCleanup cleanup(pool, std::chrono::seconds(config.cleanup_interval_seconds),
                        std::chrono::seconds(config.session_timeout_seconds) +
                            std::chrono::seconds(config.jwt_expiry_seconds));
    HttpServer server(config, keys, pool, schema, auth,
                      config.access_log.empty() ? std::cout : log_file);

    std::thread stopper([&] {
        int received = 0;
        sigwait(&signals, &received);
        std::cout << R"({"event":"shutdown","signal":)" << received << "}" << std::endl;
        server.stop();
    });
    std::cout << R"({"event":"listening","url":"http://)" << config.host << ":" << config.port
              << "\"}" << std::endl;
    const bool ok = server.listen();
    if (!ok) {
        std::cerr << "tessaro-backend: Port " << config.port << " auf " << config.host
                  << " ist nicht verfügbar" << std::endl;
        pthread_kill(stopper.native_handle(), SIGTERM);
    }
    stopper.join();
    return ok ? 0 : 1;
}

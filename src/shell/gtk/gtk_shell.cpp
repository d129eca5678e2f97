// The GTK 3 + WebKitGTK 4.1 window shell. Everything platform-specific about
// the window lives in this file.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "host/bridge/base64.h"
#include "host/bridge/bridge_core.h"
#include "host/bridge/bridge_script.h"
#include "host/connection/connection_probe.h"
#include "host/page/navigation_rule.h"
#include "host/page/ui_files.h"
#include "host/system/app_folders.h"
#include "host/system/download_name.h"
#include "host/system/link_filter.h"
#include "shell/shell.h"

namespace tessaro::shell {
namespace {

// Serves both to register the scheme with WebKit and as the start of the address below, so the two
// have to agree.
constexpr const char* kScheme = "tessaro";
constexpr const char* kStartUri = "tessaro://app/index.html";

// Queues the callable for the thread running the GTK loop and returns at once, so other threads
// can use it to reach GTK and WebKit. Default priority is used instead of idle priority, so the
// work does not wait behind redrawing.
template <typename F>
void on_main_loop(F&& fn) {
    // The GLib callback carries a single pointer, so the callable moves to the heap. The destroy
    // function deletes it once the source is removed, which also covers a source that is dropped
    // without having run.
    auto* boxed = new std::function<void()>(std::forward<F>(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Anything the link filter does not accept is dropped silently. Both the navigation handler and
// the bridge come through here, so neither can hand the desktop an unfiltered address.
void open_externally(const std::string& url) {
    if (!host::is_external_link(url)) return;
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        std::cerr << "Adresse konnte nicht geöffnet werden: " << error->message << '\n';
        g_error_free(error);
    }
}

// Tests print without anyone at the dialog: with TESSARO_TEST_PRINT_TO_FILE naming a PDF
// file, the print dialog opens preset to GTK's file printer and that file and is confirmed
// once the printer is selected. What is printed, and how, stays WebKit's own.
namespace print_to_file_for_tests {

constexpr const char* kVariable = "TESSARO_TEST_PRINT_TO_FILE";
constexpr int kPollMs = 100;
// With a poll each 100 ms this gives up after about 30 seconds.
constexpr int kGiveUpAfterPolls = 300;

// The name GTK gives its file printer, in the language GTK speaks here.
std::string file_printer_name() { return g_dgettext("gtk30", "Print to File"); }

// Handed to the timer as its data and deleted by the timer's destroy function, however the polling
// ends.
struct Pending {
    std::string printer;
    int polls = 0;
};

// Runs inside the dialog's own loop. The dialog and its printers are reached through their
// type name and properties: their headers belong to another package (gtk+-unix-print-3.0).
gboolean confirm_when_ready(gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    if (++pending->polls > kGiveUpAfterPolls) {
        std::cerr << "Druckdialog für den Test nicht beantwortet\n";
        return G_SOURCE_REMOVE;
    }
    // Zero until GTK has registered the dialog's type, so the loop below skips each window until
    // then and the timer tries again.
    const GType dialog_type = g_type_from_name("GtkPrintUnixDialog");
    GList* windows = gtk_window_list_toplevels();
    bool answered = false;
    for (GList* item = windows; item && !answered; item = item->next) {
        auto* window = static_cast<GtkWidget*>(item->data);
        if (!dialog_type || !G_TYPE_CHECK_INSTANCE_TYPE(window, dialog_type) ||
            !gtk_widget_get_visible(window))
            continue;
        // g_object_get hands out a new reference for an object and a copy for a string. Both are
        // released at the end of each round, also when the names differ.
        GObject* selected = nullptr;
        g_object_get(window, "selected-printer", &selected, nullptr);
        gchar* name = nullptr;
        if (selected) g_object_get(selected, "name", &name, nullptr);
        // The answer waits until the file printer is the selected one, since confirming earlier
        // would print with whatever selection the dialog has at that moment.
        if (name && pending->printer == name) {
            gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
            answered = true;
        }
        g_free(name);
        if (selected) g_object_unref(selected);
    }
    // Frees the list alone; the windows in it belong to GTK.
    g_list_free(windows);
    return answered ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// Has to run before the dialog opens: it stores the settings the dialog starts from and starts the
// timer that confirms it from within the dialog's own loop.
void answer_dialog(WebKitPrintOperation* operation, const char* pdf_path) {
    auto pending = std::make_unique<Pending>();
    pending->printer = file_printer_name();
    // The setting wants a URI, and the conversion fails for a relative path. In that case no timer
    // is started, and the dialog opens without preset or answer.
    gchar* uri = g_filename_to_uri(pdf_path, nullptr, nullptr);
    if (!uri) {
        std::cerr << "Ungültiger Pfad für den Testdruck: " << pdf_path << '\n';
        return;
    }
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, pending->printer.c_str());
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    webkit_print_operation_set_print_settings(operation, settings);
    g_object_unref(settings);
    g_free(uri);
    // From release() on, the timer owns the data. Until then the unique_ptr frees it on the early
    // return.
    g_timeout_add_full(G_PRIORITY_DEFAULT, kPollMs, &confirm_when_ready, pending.release(),
                       [](gpointer data) { delete static_cast<Pending*>(data); });
}

}  // namespace print_to_file_for_tests

// Keys under which the download handlers leave notes on the WebKitDownload object itself, so
// simultaneous downloads do not mix and the notes go away with the object.
constexpr const char* kDownloadNameKey = "tessaro-download-name";
constexpr const char* kDownloadTargetKey = "tessaro-download-target";
constexpr const char* kDownloadFailedKey = "tessaro-download-failed";

// Window, view and bridge are used on the GTK main thread. Work from other threads goes through
// on_main_loop() and checks alive_ and view_ when it finally runs, because the window may have
// closed in between.
class GtkShell final : public Shell {
public:
    explicit GtkShell(ShellOptions options) : options_(std::move(options)) {}

    // Blocks until the window closes or a termination signal arrives. The bridge exists before the
    // window because the page may send messages as soon as it loads. Afterwards alive_ is cleared
    // before the bridge goes, so work still queued finds the flag down and leaves the shell alone.
    int run(const host::CommandTable& commands) override {
        bridge_ = std::make_unique<host::Bridge>(commands, options_.connection, window_side());
        if (!create_window()) return 1;
        quit_on_termination();
        gtk_main();
        alive_->store(false);
        bridge_.reset();
        return 0;
    }

    // Event and payload are copied into the queued call, so the caller may be on another thread
    // and need not keep them. An event that arrives after the window has closed is dropped.
    void emit(const std::string& event, const nlohmann::json& payload) override {
        // Copied to a local so the lambda holds its own share of the flag. Reading it through the
        // shell would require the shell to still exist.
        auto alive = alive_;
        on_main_loop([this, alive, event, payload] {
            if (alive->load() && view_ && bridge_) bridge_->emit(event, payload);
        });
    }

    // Compares the connection the page was loaded with to the current one, on the main loop. The
    // page then stays as it is, takes the new address itself, or is reloaded.
    void connection_changed() override {
        auto alive = alive_;
        on_main_loop([this, alive] {
            if (!alive->load() || !view_) return;
            switch (host::how_page_follows(loaded_, options_.connection.current())) {
                case host::PageFollows::as_it_is:
                    return;
                case host::PageFollows::takes_over:
                    // The page takes the address itself; a later load gets it from the start.
                    inject_page_scripts();
                    return;
                case host::PageFollows::reloads:
                    break;
            }
            // The order matters: the certificate has to be accepted before the new page sends
            // requests, and the scripts have to be replaced before the reload, because they run at
            // document start.
            trust_paired_server([this, alive] {
                // Checked again because the probe may take seconds, during which the user can
                // close the window.
                if (!alive->load() || !view_) return;
                inject_page_scripts();
                webkit_web_view_reload(view_);
            });
        });
    }

private:
    // Context, scheme and message handler are set up before the view, and the view before the
    // first load, so the start page already finds its files, scripts and handlers. Returns false
    // only when the view cannot be created.
    bool create_window() {
        std::filesystem::create_directories(options_.data_dir);
        const auto storage = (options_.data_dir / "webdata").string();
        const auto cache = (options_.data_dir / "cache").string();
        auto* data_manager = webkit_website_data_manager_new(
            "base-data-directory", storage.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        context_ = webkit_web_context_new_with_website_data_manager(data_manager);
        // The context keeps its own reference, so the local one can go.
        g_object_unref(data_manager);

        auto* security = webkit_web_context_get_security_manager(context_);
        // Treats the app scheme like a secure origin, and the next call lets its pages make
        // cross-origin requests, which they need to reach a backend at another address.
        webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
        webkit_web_context_register_uri_scheme(context_, kScheme, &GtkShell::serve_ui, this,
                                               nullptr);
        g_signal_connect(context_, "download-started", G_CALLBACK(&GtkShell::on_download_started),
                         this);
        if (options_.automation) {
            webkit_web_context_set_automation_allowed(context_, TRUE);
            g_signal_connect(context_, "automation-started",
                             G_CALLBACK(&GtkShell::on_automation_started), this);
        }

        auto* content = webkit_user_content_manager_new();
        content_ = content;
        // Connected before the handler is registered, so no message can arrive without a receiver.
        // The part after the colons is the handler's name and has to match kMessageHandler.
        g_signal_connect(content, "script-message-received::tessaro",
                         G_CALLBACK(&GtkShell::on_message), this);
        webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);
        // The first call also fills loaded_, from which serve_ui() takes the content policy for
        // the start page.
        inject_page_scripts();

        view_ = WEBKIT_WEB_VIEW(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
            "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
        // The view holds its own reference, so content_ stays usable only as long as the view
        // does. Later uses check view_ first.
        g_object_unref(content);
        if (!view_) {
            std::cerr << "Web-Ansicht konnte nicht erzeugt werden\n";
            return false;
        }
        auto* settings = webkit_web_view_get_settings(view_);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), this);
        g_signal_connect(view_, "print", G_CALLBACK(&GtkShell::on_print), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkShell::on_load_changed), this);
        // A view asked to close (by automation or the page) closes the window with it.
        g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                             // Taking the pointer out first means a second close request finds
                             // null and does not destroy the window twice. Destroying it triggers
                             // the handler below, which ends the main loop.
                             auto* window =
                                 std::exchange(static_cast<GtkShell*>(self)->window_, nullptr);
                             if (window) gtk_widget_destroy(window);
                         }),
                         this);

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_widget_set_name(window_, options_.window.label.c_str());
        gtk_window_set_role(GTK_WINDOW(window_), options_.window.label.c_str());
        gtk_window_set_title(GTK_WINDOW(window_), options_.window.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window_), options_.window.width,
                                    options_.window.height);
        GdkGeometry geometry{};
        geometry.min_width = options_.window.min_width;
        geometry.min_height = options_.window.min_height;
        // Sets a lower limit only; the window can grow freely.
        gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        // Runs however the window goes away. The view dies with its window, so view_ is cleared
        // here and queued work sees that there is no page left.
        g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             static_cast<GtkShell*>(self)->view_ = nullptr;
                             gtk_main_quit();
                         }),
                         this);

        auto alive = alive_;
        // For a paired server the start page loads only after the probe, so the window below may
        // appear first and stay empty for a moment. In other cases the load begins right here.
        trust_paired_server([this, alive] {
            if (alive->load() && view_) webkit_web_view_load_uri(view_, kStartUri);
        });
        gtk_widget_show_all(window_);
        gtk_window_present(GTK_WINDOW(window_));
        return true;
    }

    // --- UI files under the app scheme ---------------------------------------
    static void serve_ui(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<GtkShell*>(data);
        const auto file = host::resolve_ui_file(self->options_.ui_root,
                                                webkit_uri_scheme_request_get_path(request));
        gchar* contents = nullptr;
        gsize length = 0;
        if (!file || !g_file_get_contents(file->path.c_str(), &contents, &length, nullptr)) {
            GError* error =
                g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Datei nicht gefunden");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        // From here the stream owns the contents and frees them with g_free, so they must not be
        // freed again below.
        auto* stream =
            g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
        auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
        webkit_uri_scheme_response_set_content_type(response, file->mime_type.c_str());
        auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy",
                                    self->content_policy().c_str());
        // Makes WebKit ask again before reusing a stored copy, so a changed UI file or content
        // policy takes effect on the next load.
        soup_message_headers_append(headers, "Cache-Control", "no-cache");
        // The response takes over the headers, which is why they are missing from the releases
        // below.
        webkit_uri_scheme_response_set_http_headers(response, headers);
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
    }

    // --- the command and event channel ---------------------------------------
    // Script messages in, page calls out; the bridge core does the rest.
    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                           gpointer data) {
        auto* self = static_cast<GtkShell*>(data);
        // Only the app's own pages may use the bridge.
        const char* page = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
        if (!page || !host::is_app_page(page) || !self->bridge_) return;
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        // The bridge expects text, so a page that posts an object or a number is ignored.
        if (!jsc_value_is_string(value)) return;
        gchar* text = jsc_value_to_string(value);
        self->bridge_->receive(std::string_view(text));
        g_free(text);
    }

    // The bridge's way to the window, passed as callbacks so that the bridge itself needs no GTK.
    // Two of them capture this shell, which owns the bridge and resets it before run() returns
    // normally.
    host::WindowSide window_side() {
        host::WindowSide side;
        side.run_on_main = [](std::function<void()> fn) { on_main_loop(std::move(fn)); };
        // Answers carry the id of the call they belong to, events carry a name. Values travel as
        // JSON text, and ok as 1 or 0, because an argument here is either a number or a string.
        side.post_to_page = [this](const host::PageCall& call) {
            if (call.kind == host::PageCall::Kind::answer)
                call_page(kAnswerFunction, {{"id", call.id},
                                            {"ok", call.ok ? 1LL : 0LL},
                                            {"value", host::json_text(call.value)}});
            else
                call_page(kEmitFunction,
                          {{"event", call.event}, {"payload", host::json_text(call.value)}});
        };
        side.open_externally = &open_externally;
        side.probe = &host::probe_health_in_background;
        side.connection_changed = [this] { connection_changed(); };
        return side;
    }

    struct Arg {
        const char* name;
        std::variant<long long, std::string> value;  // the page call takes no booleans
    };

    // Runs a script body in the page with named arguments. They are passed as data and not pasted
    // into the script, so quotes or line breaks in a value cannot change the code.
    void call_page(const char* body, std::initializer_list<Arg> args) {
        if (!view_) return;
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        for (const auto& arg : args) {
            // Picks the GVariant type by the stored alternative: an id of 7 goes out as the double
            // 7.0, which the page sees as the number 7. Whole numbers stay exact up to 2^53.
            GVariant* v = std::visit(
                [](const auto& x) -> GVariant* {
                    using T = std::decay_t<decltype(x)>;
                    if constexpr (std::is_same_v<T, long long>)
                        return g_variant_new_double(static_cast<double>(x));
                    else
                        return g_variant_new_string(x.c_str());
                },
                arg.value);
            g_variant_builder_add(&builder, "{sv}", arg.name, v);
        }
        // The -1 says the body is null-terminated. The floating variant from the builder is taken
        // over by the call, so nothing is released here.
        webkit_web_view_call_async_javascript_function(
            view_, body, -1, g_variant_builder_end(&builder), nullptr, nullptr, nullptr,
            &GtkShell::on_page_call_done, nullptr);
    }

    // Fetches the outcome so that errors thrown in the page reach the log. A returned value is not
    // used, only released.
    static void on_page_call_done(GObject* view, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(view), result, &error);
        if (error) {
            std::cerr << "Seitenaufruf fehlgeschlagen: " << error->message << '\n';
            g_error_free(error);
        }
        if (value) g_object_unref(value);
    }

    // --- links, downloads, automation ----------------------------------------
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
        // Other decisions, such as those about responses, are left to WebKit by returning FALSE.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
            return FALSE;
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string uri = raw ? raw : "";
        const auto verdict = host::decide_navigation(uri);
        // Only an ordinary navigation inside the app goes on. A request for a new window is
        // ignored even when its address would be allowed to stay, and is passed to the system only
        // if the verdict says so.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            verdict == host::Navigation::stay)
            return FALSE;
        // New windows never open inside the program; foreign pages never replace the app.
        if (verdict == host::Navigation::open_externally) open_externally(uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // A new document brings a fresh bridge: its subscriptions and call
    // numbers start over.
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        // Committed is the point where the new document replaces the old one. Resetting earlier
        // would cut off a page that is still shown; later could discard calls the new page has
        // already made.
        if (event != WEBKIT_LOAD_COMMITTED) return;
        auto* self = static_cast<GtkShell*>(data);
        if (self->bridge_) self->bridge_->page_loaded();
    }

    // window.print() of the page or of one of its frames. WebKit's own handling prints
    // the frame that asked, with the dialog over this window; webkit_print_operation_run_dialog()
    // would print the main frame instead, so a report printed from its frame came out as
    // the one screenful of the window behind it.
    static gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer) {
        // The test helper only prepares the operation. FALSE lets WebKit go on to show its dialog
        // in both cases.
        if (const char* target = g_getenv(print_to_file_for_tests::kVariable))
            print_to_file_for_tests::answer_dialog(operation, target);
        return FALSE;
    }

    // Every download tells the page where its file went, or that it could not be saved.
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
        // Together with the unique path chosen below this keeps existing files, even if one of
        // that name appears between the check and the write.
        webkit_download_set_allow_overwrite(download, FALSE);
        // Choosing the place needs nothing from the shell, while the other two handlers get it in
        // order to report to the page.
        g_signal_connect(download, "decide-destination",
                         G_CALLBACK(&GtkShell::on_decide_destination), nullptr);
        g_signal_connect(download, "failed", G_CALLBACK(&GtkShell::on_download_failed), data);
        g_signal_connect(download, "finished", G_CALLBACK(&GtkShell::on_download_finished), data);
    }

    static gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested,
                                          gpointer) {
        const auto folder = host::current_app_folders().downloads;
        std::error_code ec;
        // A failure is not handled here; WebKit then cannot write the file, and the download ends
        // in the failed handler.
        std::filesystem::create_directories(folder, ec);
        // The suggestion comes from the server or the page, so it is cleaned before it becomes
        // part of a path. The report later uses the original suggestion, kept on the download.
        const auto name = host::safe_download_name(suggested ? suggested : "");
        const auto target = host::unique_download_path(folder, name, [](const auto& p) {
            std::error_code e;
            return std::filesystem::exists(p, e);
        });
        g_object_set_data_full(G_OBJECT(download), kDownloadNameKey,
                               g_strdup(suggested ? suggested : ""), g_free);
        g_object_set_data_full(G_OBJECT(download), kDownloadTargetKey, g_strdup(target.c_str()),
                               g_free);
        gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
        webkit_download_set_destination(download, uri);
        g_free(uri);
        return TRUE;
    }

    static void on_download_failed(WebKitDownload* download, GError* error, gpointer data) {
        std::cerr << "Download fehlgeschlagen: " << error->message << '\n';
        // The value only has to be non-null; on_download_finished() checks whether it is there.
        g_object_set_data(G_OBJECT(download), kDownloadFailedKey, GINT_TO_POINTER(1));
        static_cast<GtkShell*>(data)->report_download(download, false);
    }

    // WebKit also sends "finished" after "failed"; that download has been reported.
    static void on_download_finished(WebKitDownload* download, gpointer data) {
        if (g_object_get_data(G_OBJECT(download), kDownloadFailedKey)) return;
        static_cast<GtkShell*>(data)->report_download(download, true);
    }

    void report_download(WebKitDownload* download, bool saved) {
        // Both notes are missing when the download failed before a destination was chosen. The
        // report then carries an empty name, and an empty path unless WebKit names a destination.
        const auto* name =
            static_cast<const char*>(g_object_get_data(G_OBJECT(download), kDownloadNameKey));
        const auto* target =
            static_cast<const char*>(g_object_get_data(G_OBJECT(download), kDownloadTargetKey));
        std::filesystem::path path = target ? target : "";
        // The destination WebKit used in the end, should it differ from the one chosen.
        if (const char* uri = webkit_download_get_destination(download)) {
            if (gchar* file = g_filename_from_uri(uri, nullptr, nullptr)) {
                path = file;
                g_free(file);
            }
        }
        // Goes through emit(), so the page hears of it in a later turn of the main loop and not
        // inside WebKit's signal.
        emit(host::event_name(host::HostEvent::download_finished),
             host::download_report(name ? name : "", path, saved));
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer data) {
        auto* info = webkit_application_info_new();
        webkit_application_info_set_name(info, "Tessaro");
        webkit_application_info_set_version(info, 1, 0, 0);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        // An automation session that asks for a view gets the existing one, so the driver controls
        // the real window instead of a second one. The view was created as controlled by
        // automation, which WebKit requires here.
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) {
                             return static_cast<GtkShell*>(self)->view_;
                         }),
                         data);
    }

    // Logging out or stopping the program ends it like closing its window, so the
    // local backend it runs is stopped too.
    static void quit_on_termination() {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            g_unix_signal_add(
                signal,
                +[](gpointer) -> gboolean {
                    gtk_main_quit();
                    // Keeps the source installed. Removing it would restore the default action,
                    // and a second signal during shutdown would kill the process before its
                    // cleanup.
                    return G_SOURCE_CONTINUE;
                },
                nullptr);
    }

    // --- the backend connection ------------------------------------------------

    // A paired server's certificate is one the system does not know. Before any page talks
    // to it, the host checks the server's key against the pin and lets the window take
    // exactly the certificate that showed it, for that host alone; any other key stays
    // refused, so the page's requests fail and the connection screen says why.
    void trust_paired_server(std::function<void()> then) {
        const auto connection = options_.connection.current();
        if (connection.mode != host::Connection::Mode::remote || connection.pin.empty())
            return then();
        auto alive = alive_;
        // The probe blocks, so it gets a thread of its own and works on a copy of the connection.
        // That thread uses the shell only to pass it on; members are touched back on the main
        // loop, after the alive_ check.
        std::thread([this, alive, connection, then = std::move(then)] {
            // An unreachable server must not keep the window blank for long.
            auto facts = host::probe_health(connection, std::chrono::seconds(5));
            on_main_loop([this, alive, facts = std::move(facts), then] {
                if (!alive->load()) return;
                // Has to come before the continuation, whose page load would otherwise meet a
                // certificate WebKit still refuses.
                if (!facts.certificate.empty())
                    allow_certificate(facts.certificate, facts.server);
                else if (facts.transport == host::ProbeFacts::Transport::pin_mismatch)
                    std::cerr << host::judge_probe(facts).message << '\n';
                then();
            });
        }).detach();
    }

    // Wraps the certificate's raw bytes as PEM text, the form the GLib call reads. An unreadable
    // certificate is logged and not allowed, and the caller carries on.
    void allow_certificate(const std::string& der, const std::string& server) {
        std::string pem = "-----BEGIN CERTIFICATE-----\n";
        const auto text = host::encode_base64(der);
        // PEM lines hold at most 64 characters, so a text of 150 is split into lines of 64, 64 and
        // 22.
        for (size_t at = 0; at < text.size(); at += 64) pem += text.substr(at, 64) + "\n";
        pem += "-----END CERTIFICATE-----\n";
        GError* error = nullptr;
        GTlsCertificate* certificate = g_tls_certificate_new_from_pem(pem.c_str(), -1, &error);
        if (!certificate) {
            std::cerr << "Zertifikat des Servers unlesbar: " << error->message << '\n';
            g_error_free(error);
            return;
        }
        webkit_web_context_allow_tls_certificate_for_host(context_, certificate, server.c_str());
        g_object_unref(certificate);
    }
    // Pages learn the backend's address and key before their own scripts run. What the next
    // page is given and the content policy it is served with are one snapshot.
    void inject_page_scripts() {
        // Without this, scripts from an earlier connection would stay installed and run alongside
        // the new ones, old address included.
        webkit_user_content_manager_remove_all_scripts(content_);
        // Taken once and used for the script below and for the policy served later. Reading the
        // connection separately for each could give a page one address and a policy that allows
        // another.
        loaded_ = host::page_connection_now(options_.connection);
        const auto connection = connection_script(loaded_, "tessaro:");
        // The bridge script is added first, so it is in place when the connection script runs.
        // Both go to the top frame only, so embedded frames get neither the bridge nor the key.
        for (const std::string* text : {&bridge_script(), &connection}) {
            auto* script = webkit_user_script_new(
                text->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(content_, script);
            webkit_user_script_unref(script);
        }
    }

    // The window may reach exactly the backend it is connected to, or is about to be.
    std::string content_policy() const { return host::page_content_policy(loaded_); }

    ShellOptions options_;
    // Not an owning pointer: the view keeps the manager alive.
    WebKitUserContentManager* content_ = nullptr;
    // The connection the page was last given, which may lag behind options_.connection until
    // connection_changed() compares the two.
    host::PageConnection loaded_;
    std::unique_ptr<host::Bridge> bridge_;
    WebKitWebContext* context_ = nullptr;
    // Null before the view is created and again after the window is destroyed, so a non-null value
    // means there is a page to talk to.
    WebKitWebView* view_ = nullptr;
    GtkWidget* window_ = nullptr;
    // Shared with queued and background work, so the flag itself can still be read after the shell
    // is gone.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace

// GTK is initialised here, before the shell exists. gtk_init_check reports a missing display by
// returning false, where gtk_init would end the program, so the caller gets a null pointer and a
// reason.
std::unique_ptr<Shell> create_native_shell(const ShellOptions& options, std::string& why_not) {
    if (!gtk_init_check(nullptr, nullptr)) {
        why_not = "Keine Anzeige verfügbar: Fenster kann nicht geöffnet werden";
        return nullptr;
    }
    return std::make_unique<GtkShell>(options);
}

}  // namespace tessaro::shell

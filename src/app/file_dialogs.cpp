#include "app/file_dialogs.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>

namespace tessaro::app {
namespace {

constexpr const char* kTestChoiceFile = "TESSARO_TEST_DIALOG_CHOICE_FILE";

std::optional<std::filesystem::path> test_choice(const char* file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    if (line.empty()) return std::nullopt;
    return std::filesystem::path(line);
}

GtkWindow* program_window() {
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* w = windows; w; w = w->next)
        if (gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
            gtk_window_get_window_type(GTK_WINDOW(w->data)) == GTK_WINDOW_TOPLEVEL) {
            found = GTK_WINDOW(w->data);
            if (gtk_window_is_active(found)) break;
        }
    g_list_free(windows);
    return found;
}

struct Question {
    GtkFileChooserAction action;
    const char* title;
    const char* accept;
    std::promise<std::optional<std::filesystem::path>> answer;
};

gboolean ask_on_main_loop(gpointer data) {
    // Shared with the waiting thread, so neither outlives the other's use of it.
    const auto question = *static_cast<std::shared_ptr<Question>*>(data);
    auto* dialog = gtk_file_chooser_native_new(question->title, program_window(), question->action,
                                               question->accept, "Abbrechen");
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    if (question->action == GTK_FILE_CHOOSER_ACTION_OPEN) {
        auto* backups = gtk_file_filter_new();
        gtk_file_filter_set_name(backups, "Tessaro-Sicherungen (*.dump)");
        gtk_file_filter_add_pattern(backups, "*.dump");
        gtk_file_chooser_add_filter(chooser, backups);
        auto* all = gtk_file_filter_new();
        gtk_file_filter_set_name(all, "Alle Dateien");
        gtk_file_filter_add_pattern(all, "*");
        gtk_file_chooser_add_filter(chooser, all);
    }
    gtk_file_chooser_set_local_only(chooser, TRUE);
    std::optional<std::filesystem::path> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            chosen = std::filesystem::path(name);
            g_free(name);
        }
    }
    g_object_unref(dialog);
    question->answer.set_value(chosen);
    return G_SOURCE_REMOVE;
}

std::optional<std::filesystem::path> ask(GtkFileChooserAction action, const char* title,
                                         const char* accept) {
    if (const char* file = std::getenv(kTestChoiceFile); file && *file) return test_choice(file);
    auto question = std::make_shared<Question>(Question{action, title, accept, {}});
    auto answer = question->answer.get_future();
    g_idle_add_full(G_PRIORITY_DEFAULT, ask_on_main_loop, new std::shared_ptr<Question>(question),
                    [](gpointer data) { delete static_cast<std::shared_ptr<Question>*>(data); });
    return answer.get();
}

}  // namespace

std::optional<std::filesystem::path> choose_backup_folder() {
    return ask(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Ordner für die Sicherung wählen",
               "Hier sichern");
}

std::optional<std::filesystem::path> choose_backup_to_restore() {
    return ask(GTK_FILE_CHOOSER_ACTION_OPEN, "Sicherung zum Wiederherstellen wählen", "Öffnen");
}

}  // namespace tessaro::app

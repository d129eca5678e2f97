/*
 * Makes, checks and restores backups of the local backend by running the cluster tool and turning
 * its exit status and last line into outcomes, where an empty problem means success. Both the
 * requested and the automatic backup pass through write(), which lets one run at a time and needs
 * a ready backend; remember() then keeps results in last.json. A restore goes the other way: the
 * file is checked while the backend still runs, and is put in place only inside while_stopped().
 */
#include "app/local_backups.h"

#include <ctime>
#include <fstream>
#include <sstream>

#include "app/file_dialogs.h"
#include "app/tool_run.h"
#include "host/backup/backup_rotation.h"
#include "host/system/download_name.h"

namespace tessaro::app {
namespace {

// One clock reading in two forms: the broken-down time names files and gives the day, the text
// goes into outcomes.
struct Now {
    std::tm local{};
    std::string iso;
};

Now now() {
    const auto t = std::time(nullptr);
    Now n;
    // localtime_r fills the caller's own struct, where localtime would share one buffer between
    // threads. It also sets tm_gmtoff to the offset valid at that moment, daylight saving
    // included.
    localtime_r(&t, &n.local);
    n.iso = host::iso_local_time(n.local, n.local.tm_gmtoff);
    return n;
}

// std::tm counts years from 1900 and months from 0, so tm_year 125, tm_mon 0 and tm_mday 9 give 9
// January 2025.
host::Day day_of(const std::tm& local) {
    return host::Day{std::chrono::year{local.tm_year + 1900},
                     std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                     std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

// The tool's last line says in German what went wrong; the file it names is
// shown by its name, as the user chose it.
std::string tool_message(std::string line, const std::filesystem::path& file) {
    // With file /home/u/a.dump, the line "tessaro-cluster: /home/u/a.dump fehlt" ends up as
    // "„a.dump“ fehlt".
    const std::string prefix = "tessaro-cluster: ";
    if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
    const auto full = file.string();
    // An empty search text is found at position 0 every time, so without this test the loop would
    // not end.
    if (!full.empty())
        for (size_t at; (at = line.find(full)) != std::string::npos;)
            line.replace(at, full.size(), "„" + file.filename().string() + "“");
    return line;
}

struct ToolRun {
    int status;
    std::string last_line;
};

// Blank lines are skipped, so trailing ones do not hide the message; last_line stays empty when
// the tool printed nothing else.
ToolRun run_cluster_tool(const std::vector<std::string>& args) {
    ToolRun run{0, ""};
    run.status = run_tool(args, {}, [&run](const std::string& line) {
        if (!line.empty()) run.last_line = line;
    });
    return run;
}

// The error_code overload does not throw; a path that cannot be looked up counts as absent.
bool exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

}  // namespace

LocalBackups::LocalBackups(std::filesystem::path data_dir, std::filesystem::path cluster_tool,
                           LocalBackend& backend, std::function<bool()> local)
    : data_dir_(std::move(data_dir)),
      cluster_tool_(std::move(cluster_tool)),
      backend_(backend),
      local_(std::move(local)) {}

bool LocalBackups::local() const { return local_(); }

// Without a last.json the stream yields no characters and read_backup_record gets an empty text.
host::BackupRecord LocalBackups::record() const {
    std::lock_guard lock(record_mutex_);
    std::ifstream in(folder() / "last.json");
    std::stringstream text;
    text << in.rdbuf();
    return host::read_backup_record(text.str());
}

void LocalBackups::remember(const host::BackupOutcome& outcome, const std::string& failure_prefix) {
    // record() locks record_mutex_ itself and std::mutex is not recursive, so this has to come
    // before the lock below.
    auto next = record();
    next = outcome.problem.empty()
               ? host::with_success(next, outcome.time, outcome.file.string())
               : host::with_failure(next, outcome.time, failure_prefix + outcome.problem);
    std::lock_guard lock(record_mutex_);
    std::error_code ec;
    std::filesystem::create_directories(folder(), ec);
    const auto file = folder() / "last.json";
    const auto partial = folder() / "last.json.partial";
    {
        // The inner block destroys the stream, and so flushes and closes the partial file, before
        // the rename puts it in place.
        std::ofstream out(partial, std::ios::trunc);
        out << host::write_backup_record(next);
        if (!out) return;
    }
    // The rename replaces last.json in one step, so a reader finds the old record or the new one.
    // An error is dropped, leaving the old record.
    std::filesystem::rename(partial, file, ec);
}

std::optional<std::filesystem::path> LocalBackups::choose_folder() {
    return choose_backup_folder();
}

std::optional<std::filesystem::path> LocalBackups::choose_backup_file() {
    return choose_backup_to_restore();
}

host::BackupOutcome LocalBackups::write(const std::filesystem::path& file) {
    // Held for the tool's whole run. The time and the backend's state are read after the wait for
    // it, so they fit this backup and not the one before it.
    std::lock_guard lock(writing_);
    const auto when = now();
    if (backend_.status().state != LocalBackendStatus::State::ready)
        return {"Die lokale Datenbank läuft gerade nicht.", file, when.iso};
    const auto run = run_cluster_tool(
        {cluster_tool_.string(), "backup", backend_.cluster_dir().string(), file.string()});
    if (run.status == 0) return {"", file, when.iso};
    auto message = tool_message(run.last_line, file);
    if (message.empty()) message = "Die Sicherung konnte nicht geschrieben werden.";
    return {message, file, when.iso};
}

host::BackupOutcome LocalBackups::create(const std::filesystem::path& folder) {
    std::error_code ec;
    // Also false for a path that names a file or cannot be read.
    if (!std::filesystem::is_directory(folder, ec))
        return {"Den Ordner „" + folder.filename().string() + "“ gibt es nicht.", {}, now().iso};
    const auto file =
        host::unique_download_path(folder, host::chosen_backup_name(now().local), exists);
    auto outcome = write(file);
    if (!outcome.problem.empty())
        outcome.problem += " Prüfe bitte, ob du in den Ordner „" + folder.filename().string() +
                           "“ schreiben darfst und genug Platz frei ist.";
    // The screen shows a failure at once; the record keeps what the next start must tell.
    if (outcome.problem.empty()) remember(outcome, "");
    return outcome;
}

// Returns "" for a file the tool accepts, otherwise a German reason; restore() relies on that to
// stop early.
std::string LocalBackups::check(const std::filesystem::path& file) {
    const auto run = run_cluster_tool({cluster_tool_.string(), "check-backup", file.string()});
    if (run.status == 0) return "";
    auto message = tool_message(run.last_line, file);
    return message.empty() ? "„" + file.filename().string() + "“ ließ sich nicht prüfen." : message;
}

host::BackupOutcome LocalBackups::restore(const std::filesystem::path& file,
                                          const host::BackupProgress& progress) {
    progress("Sicherung wird geprüft");
    // A file that fails the check ends here, before the backend is interrupted.
    if (auto problem = check(file); !problem.empty()) return {problem, file, now().iso};
    // Read while the backend runs: stopping it removes its address file.
    const auto cluster = backend_.cluster_dir();
    // Filled by the work below through its reference capture; stays empty unless the tool's
    // restore succeeded.
    std::filesystem::path kept;
    const auto problem = backend_.while_stopped(
        [&] {
            progress("Sicherung wird eingespielt");
            const auto run = run_cluster_tool(
                {cluster_tool_.string(), "restore", cluster.string(), file.string()});
            // The tool's last line names the folder that keeps the replaced state.
            if (run.status == 0) {
                kept = run.last_line;
                // The lambda's returns must all have one type for it to be deduced, so a plain ""
                // would not compile beside the std::string below.
                return std::string();
            }
            const auto message = tool_message(run.last_line, file);
            return message.empty() ? std::string(
                                         "Die Sicherung wurde nicht eingespielt; die "
                                         "bisherigen Daten sind unverändert.")
                                   : message;
        },
        progress);
    return {problem, file, now().iso, problem.empty() ? kept : std::filesystem::path{}};
}

void LocalBackups::automatic() {
    if (!local()) return;
    std::error_code ec;
    std::filesystem::create_directories(folder(), ec);
    // Sets the folder to 0700, so that other users of the machine cannot open the backups.
    std::filesystem::permissions(folder(), std::filesystem::perms::owner_all, ec);
    std::vector<std::string> names;
    // If the folder cannot be opened, this constructor sets ec and gives the end iterator, leaving
    // names empty. The list takes in every regular file, last.json too, so the planning functions
    // also get names that are no backups.
    for (const auto& entry : std::filesystem::directory_iterator(folder(), ec))
        if (entry.is_regular_file(ec)) names.push_back(entry.path().filename().string());
    const auto today = day_of(now().local);
    // With nothing due, the record stays as it is and no rotation takes place.
    if (!host::daily_backup_due(names, today)) return;
    const auto name = host::daily_backup_name(today);
    const auto outcome = write(folder() / name);
    // If the backend is not ready, the recorded text reads "Die automatische Sicherung ist
    // fehlgeschlagen: Die lokale Datenbank läuft gerade nicht."
    remember(outcome, "Die automatische Sicherung ist fehlgeschlagen: ");
    // A failed backup must not cost an older one, so the rotation runs only after a success.
    if (!outcome.problem.empty()) return;
    // names was read before the backup was written; the plan has to count the new file as well.
    names.push_back(name);
    for (const auto& old : host::plan_rotation(names, today).remove)
        std::filesystem::remove(folder() / old, ec);
}

}  // namespace tessaro::app

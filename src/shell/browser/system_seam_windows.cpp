// The browser-window shell's system seam on Windows.
#include "text/utf16.h"

#include <bcrypt.h>
#include <sddl.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "host/browser_window/windows_command_line.h"
#include "shell/browser/system_seam.h"
#include "windows/shell_link.h"

namespace tessaro::shell::browser {
namespace {

using windows::to_utf16;
using windows::to_utf8;

// Windows ends its messages with a full stop and a line break, which are cut so the text can close
// a longer sentence: "Zugriff verweigert.\r\n" becomes "Zugriff verweigert". A code without a
// system text yields the number instead, such as "Fehler 5".
std::string system_message(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER Windows allocates the text itself, so the address of the pointer is
    // passed under a cast and LocalFree has to follow. IGNORE_INSERTS leaves placeholders such as
    // %1 as they are, since there are no arguments to fill them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length ? to_utf8(std::wstring_view(text, length)) : std::string();
    if (text) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "Fehler " + std::to_string(code) : message;
}

// The error code overload makes a missing or unreadable path count as "no file" instead of
// throwing.
bool is_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// What an installer registered under App Paths: the per-user entry first, as Windows does.
std::optional<std::filesystem::path> registered_app(const wchar_t* exe) {
    const std::wstring key =
        std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + exe;
    // An entry that is absent, too long or points to a file no longer there passes the search on,
    // so a stale per-user entry does not hide a working machine-wide one.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        wchar_t value[MAX_PATH * 2] = {};
        // Counted in bytes, not characters: 520 wide characters are 1040 bytes. The null value
        // name below reads the key's default value, where App Paths keeps the program's full path.
        DWORD size = sizeof(value);
        if (::RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
            ERROR_SUCCESS)
            continue;
        // Some installers write the path in quotes.
        std::wstring path(value);
        // The length check comes first because a lone quote is both front and back, and its length
        // minus two would wrap around.
        if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
            path = path.substr(1, path.size() - 2);
        if (is_file(path)) return std::filesystem::path(path);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> on_path(const std::string& name) {
    const auto wide = to_utf16(name);
    wchar_t found[MAX_PATH * 2] = {};
    // The extension is added only to a name that has none, so "chrome" is looked up as
    // "chrome.exe".
    const DWORD length =
        ::SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH * 2, found, nullptr);
    // Zero means nothing was found. A result of 520 or more is the size the buffer would have
    // needed, and then the buffer holds no usable path.
    if (length == 0 || length >= MAX_PATH * 2) return std::nullopt;
    return std::filesystem::path(found);
}

// Owns the process handle from construction to destruction. The flag is atomic so that one thread
// can sit in wait() while another calls terminate().
class WindowsProcess final : public Process {
public:
    WindowsProcess(HANDLE process, DWORD id) : process_(process), id_(id) {}
    ~WindowsProcess() override { ::CloseHandle(process_); }

    void wait() override {
        ::WaitForSingleObject(process_, INFINITE);
        ended_.store(true);
    }

    // Closing its windows lets the browser save its profile; one without windows is
    // stopped outright. The handle keeps the process number from being reused.
    void terminate() override {
        if (ended_.load()) return;
        // EnumWindows takes a plain function pointer, so the lambda captures nothing and gets its
        // state through the LPARAM. The call returns only after the enumeration, so this local
        // outlives its use.
        struct Search {
            DWORD id;
            bool asked;
        } search{id_, false};
        ::EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                if (owner == s->id && ::IsWindowVisible(window)) {
                    ::PostMessageW(window, WM_CLOSE, 0, 0);
                    s->asked = true;
                }
                // TRUE keeps the enumeration going, so a browser with several visible windows has
                // each of them asked to close.
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        // Reached without a visible window to ask. Otherwise the request is merely posted, and the
        // process may still be running when this method returns.
        if (!search.asked) ::TerminateProcess(process_, 0);
    }

private:
    HANDLE process_;
    DWORD id_;
    std::atomic<bool> ended_{false};
};

// An access list naming only the current user, for the launch pages' folder and files.
class OwnerOnly {
public:
    // Any failing step leaves descriptor_ null, which attributes() reports as a null pointer.
    // Callers must check for that, because a null pointer passed on to Windows means default
    // access rights.
    OwnerOnly() {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        // The first query only reports the size needed. The SID that TOKEN_USER points to lies in
        // this same buffer, so the buffer must live until the SID has been turned into text.
        std::string buffer(size, '\0');
        wchar_t* sid = nullptr;
        if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
            ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                                     &sid)) {
            // Protected (nothing inherited), full access for the user, handed down to
            // what the folder holds.
            const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
            ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                   &descriptor_, nullptr);
            ::LocalFree(sid);
        }
        ::CloseHandle(token);
        attributes_.nLength = sizeof(attributes_);
        attributes_.lpSecurityDescriptor = descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    ~OwnerOnly() {
        if (descriptor_) ::LocalFree(descriptor_);
    }
    // A copy would free the same descriptor a second time.
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;

    // The pointer leads into this object, which must therefore outlive the calls it is passed to.
    SECURITY_ATTRIBUTES* attributes() { return descriptor_ ? &attributes_ : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace

// A non-empty TESSARO_BROWSER settles the matter: it is tried as a file, then as a program name,
// and if both fail the result is empty rather than a registered browser. Without it, Edge is tried
// before Chrome.
std::optional<std::filesystem::path> find_browser() {
    if (const char* chosen = std::getenv("TESSARO_BROWSER"); chosen && *chosen) {
        if (is_file(std::filesystem::u8path(chosen))) return std::filesystem::u8path(chosen);
        return on_path(chosen);
    }
    for (const wchar_t* exe : {L"msedge.exe", L"chrome.exe"})
        if (auto found = registered_app(exe)) return found;
    return std::nullopt;
}

std::unique_ptr<Process> start_process(const std::filesystem::path& program,
                                       const std::vector<std::string>& args, std::string& why_not) {
    // Kept in a named, writable string because CreateProcessW may change the command line buffer
    // it is given. The program also appears in it, as the first argument the new process sees.
    auto line = to_utf16(host::windows_command_line(to_utf8(program.wstring()), args));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                          nullptr, nullptr, &startup, &started)) {
        why_not = to_utf8(program.wstring()) +
                  " konnte nicht gestartet werden: " + system_message(::GetLastError());
        return nullptr;
    }
    ::CloseHandle(started.hThread);
    return std::make_unique<WindowsProcess>(started.hProcess, started.dwProcessId);
}

void open_with_system(const std::string& url) { windows::open_external_link(url); }

// Throws when the system generator fails, so a caller cannot mistake the zero-filled buffer for
// random data. A count of zero skips the generator and returns an empty string.
std::string random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    if (count && !BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()),
                                                   static_cast<ULONG>(count),
                                                   BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        throw std::runtime_error("Keine Zufallsquelle verfügbar");
    return bytes;
}

std::string hmac_sha256_hex(std::string_view key, std::string_view message) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    unsigned char digest[32] = {};
    // The chain stops at the first failing call, and the handles opened up to then are released
    // below. The key goes in when the hash is created, which works because the provider was opened
    // with the HMAC flag.
    bool done =
        BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                     BCRYPT_ALG_HANDLE_HMAC_FLAG)) &&
        BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0,
                                          reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())),
                                          static_cast<ULONG>(key.size()), 0)) &&
        BCRYPT_SUCCESS(::BCryptHashData(hash,
                                        reinterpret_cast<PUCHAR>(const_cast<char*>(message.data())),
                                        static_cast<ULONG>(message.size()), 0)) &&
        BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest, sizeof(digest), 0));
    // The hash goes before the provider it was created from.
    if (hash) ::BCryptDestroyHash(hash);
    if (algorithm) ::BCryptCloseAlgorithmProvider(algorithm, 0);
    // An empty answer never matches a proof, so a failing hash refuses rather than admits.
    if (!done) return "";
    static const char* digits = "0123456789abcdef";
    std::string hex;
    // High half first, so the byte 0xA7 becomes "a7" and the 32 bytes become 64 lowercase
    // characters.
    for (unsigned char b : digest) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// Refuses to overwrite: a file already under this name makes the call fail with why_not set. The
// file's immediate folder is created on demand with the same access list as the file.
bool write_private_file(const std::filesystem::path& file, std::string_view content,
                        std::string& why_not) {
    OwnerOnly owner_only;
    if (!owner_only.attributes()) {
        why_not =
            "Die Zugriffsrechte für " + to_utf8(file.wstring()) + " können nicht festgelegt werden";
        return false;
    }
    const auto folder = file.parent_path();
    std::error_code ec;
    // Folders further up get ordinary rights. An error here is not looked at because creating the
    // folder below then fails and reports it.
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (!::CreateDirectoryW(folder.wstring().c_str(), owner_only.attributes()) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
        why_not = "Ordner " + to_utf8(folder.wstring()) +
                  " kann nicht angelegt werden: " + system_message(::GetLastError());
        return false;
    }
    // A junction someone else placed could lead the page somewhere they can read.
    const DWORD kind = ::GetFileAttributesW(folder.wstring().c_str());
    if (kind == INVALID_FILE_ATTRIBUTES || !(kind & FILE_ATTRIBUTE_DIRECTORY) ||
        (kind & FILE_ATTRIBUTE_REPARSE_POINT)) {
        why_not = "Ordner " + to_utf8(folder.wstring()) + " ist kein gewöhnlicher Ordner";
        return false;
    }
    // CREATE_NEW never opens (or follows) anything already there.
    HANDLE handle =
        ::CreateFileW(file.wstring().c_str(), GENERIC_WRITE, 0, owner_only.attributes(), CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        why_not = to_utf8(file.wstring()) +
                  " kann nicht angelegt werden: " + system_message(::GetLastError());
        return false;
    }
    DWORD written = 0;
    // A write that stores fewer bytes than asked counts as failed, even if the call itself
    // succeeded.
    bool complete = ::WriteFile(handle, content.data(), static_cast<DWORD>(content.size()),
                                &written, nullptr) &&
                    written == content.size();
    // CloseHandle stands first so that it runs even after a failed write. The handle was opened
    // without sharing, so the partial file can be deleted only once it is closed.
    complete = ::CloseHandle(handle) && complete;
    if (!complete) {
        ::DeleteFileW(file.wstring().c_str());
        why_not = to_utf8(file.wstring()) + " kann nicht geschrieben werden";
    }
    return complete;
}

}  // namespace tessaro::shell::browser

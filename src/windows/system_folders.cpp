#include "text/utf16.h"

#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "host/system/app_folders.h"

namespace tessaro::host {
namespace {

// The known folder's current place: the user may have moved Downloads to another drive,
// so %USERPROFILE%\Downloads is only the fallback.
std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::filesystem::path found;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path)
        found = std::filesystem::path(path);
    ::CoTaskMemFree(path);
    return found;
}

}  // namespace

SystemFolders system_folders() {
    SystemFolders system;
    system.home = known_folder(FOLDERID_Profile);
    system.local_app_data = known_folder(FOLDERID_LocalAppData);
    system.downloads = known_folder(FOLDERID_Downloads);
    return system;
}

}  // namespace tessaro::host

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessaro::host {

// The browser window's token must never stand on a command line, where every local
// user can read it. The host writes it into a launch page in a folder only the user
// can read and hands the browser that page's file address instead; the page sends
// the window on to the app at once.

// <data folder>/browser-launch
std::filesystem::path launch_folder(const std::filesystem::path& data_dir);

// launch-<random>.html: a fresh name for every window.
std::string launch_file_name(std::string_view random_hex);

// Whether a name in the launch folder is one of our launch pages.
bool is_launch_file_name(std::string_view name);

// The launch page: replaces itself with `address` (so "back" never returns to it)
// and holds nothing else.
std::string launch_page(std::string_view address);

// The file:// address of an absolute path in its generic form ("/home/a b/x.html",
// "C:/Users/x.html"), every byte outside the unreserved set percent-encoded.
std::string file_url(std::string_view generic_path);

}  // namespace tessaro::host

#pragma once

#include <string_view>

namespace tessaro::host {

// The window shows the app and nothing else: the bridge is injected into whatever the
// main frame shows, so a foreign page there would get the card commands.
enum class Navigation {
    stay,             // an app page, or a document the app makes itself (frames, downloads)
    open_externally,  // leaves through the link opener (browser, mail, telephone)
    refuse,
};

// Pages the bridge answers: documents of the app scheme only.
bool is_app_page(std::string_view uri);

Navigation decide_navigation(std::string_view uri);

}  // namespace tessaro::host

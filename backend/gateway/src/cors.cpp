/*
 * Decides which web origins may read the gateway's answers and builds the matching CORS headers.
 * The constructor joins the configured origins with the app's own, and the list stays unchanged
 * after that. One exact text comparison, allows, decides for real answers, for preflights and for
 * redirect targets, so the three cannot disagree. Configured text goes through split_origins
 * first, which brings it into the form browsers send.
 */
#include "cors.h"

#include <algorithm>

namespace tessaro::gateway {

namespace {
// A browser drops a cross-origin request that carries a custom header missing from this list, so a
// new client header must be added here too.
constexpr const char* kAllowedHeaders =
    "apikey, authorization, content-type, prefer, accept, accept-profile, content-profile, "
    "x-client-info, "
    "x-supabase-api-version, x-retry-count, x-checkin-id, x-checkin-pin, x-checkin-key, range";
constexpr const char* kExposedHeaders =
    "Content-Range, Range, Location, Retry-After, x-supabase-api-version";
constexpr const char* kAllowedMethods = "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS";
}  // namespace

CorsPolicy::CorsPolicy(std::vector<std::string> extra_origins)
    : origins_(std::move(extra_origins)) {
    origins_.emplace_back(kAppOrigin);
}

bool CorsPolicy::allows(const std::string& origin) const {
    // Scheme, host and port must match letter for letter. A request without an Origin header gives
    // an empty string, which is refused before the search.
    return !origin.empty() && std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

HeaderList CorsPolicy::response_headers(const std::string& origin) const {
    // A refused origin still gets Vary, because the answer depends on Origin: a shared cache could
    // otherwise hand one origin's answer to another.
    if (!allows(origin)) return {{"Vary", "Origin"}};
    return {{"Access-Control-Allow-Origin", origin},
            {"Access-Control-Expose-Headers", kExposedHeaders},
            {"Vary", "Origin"}};
}

HeaderList CorsPolicy::preflight_headers(const std::string& origin) const {
    if (!allows(origin)) return {{"Vary", "Origin"}};
    return {{"Access-Control-Allow-Origin", origin},
            {"Access-Control-Allow-Methods", kAllowedMethods},
            {"Access-Control-Allow-Headers", kAllowedHeaders},
            {"Access-Control-Expose-Headers", kExposedHeaders},
            {"Access-Control-Max-Age", "600"},
            {"Vary", "Origin"}};
}

std::vector<std::string> split_origins(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    // With <= a trailing comma gives one last empty piece, which is dropped below. For "a/, ,b"
    // the pieces "a/", " " and "b" become "a" and "b".
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string o = text.substr(start, end - start);
        // For a piece of blanks only, find_first_not_of returns npos and everything is erased. The
        // next line then gets npos + 1, which wraps to 0, and erases nothing more.
        o.erase(0, o.find_first_not_of(" \t"));
        // Trailing slashes go as well, since an Origin header never ends in one and the comparison
        // is exact.
        o.erase(o.find_last_not_of(" \t/") + 1);
        if (!o.empty()) out.push_back(o);
        start = end + 1;
    }
    return out;
}

bool is_allowed_redirect(const CorsPolicy& policy, const std::string& url) {
    if (url.empty()) return false;
    // Browsers may read a backslash as a slash or drop control characters, and would then see
    // another host than the one cut out below.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F || c == ' ' || c == '\\') return false;
    const size_t scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return false;
    const size_t path_start = url.find('/', scheme_end + 3);
    const std::string origin = path_start == std::string::npos ? url : url.substr(0, path_start);
    return policy.allows(origin);
}

}  // namespace tessaro::gateway

/*
 * Carries one finished answer from a handler to the sender, which drops the body when content_type
 * is empty.
 */
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace tessaro::gateway {

struct HttpAnswer {
    int status = 200;
    std::string content_type = "application/json; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace tessaro::gateway

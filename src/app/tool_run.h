#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tessaro::app {

// Runs a program with `args` as its argv (args[0] is its path; no shell reads
// them), with the environment plus `env`, stdin from /dev/null, and every line
// it prints (stdout and stderr) passed to `line`. Returns its exit status, -1
// when it could not run or ended by a signal.
int run_tool(const std::vector<std::string>& args,
             const std::vector<std::pair<std::string, std::string>>& env,
             const std::function<void(const std::string&)>& line);

}  // namespace tessaro::app

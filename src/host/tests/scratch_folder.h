#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <string_view>

// A folder name of its own for the running test. The tests run as parallel processes that
// share one seed, so the name carries the test's name and a random part.
inline std::filesystem::path scratch_folder(std::string_view prefix) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::random_device random;
    return std::filesystem::temp_directory_path() /
           (std::string(prefix) + "-" + test->name() + "-" + std::to_string(random()));
}

# Third-party parts of the Windows build, all taken from Debian's own packages.

# The MinGW compiler must not search /usr/include (Linux's C library headers would shadow its
# own), so the header-only libraries come in through a folder holding only links to them.
set(TESSARO_WINDOWS_HEADERS ${CMAKE_BINARY_DIR}/system-headers)
file(MAKE_DIRECTORY ${TESSARO_WINDOWS_HEADERS})
foreach(dir nlohmann boost)
  if(EXISTS /usr/include/${dir} AND NOT EXISTS ${TESSARO_WINDOWS_HEADERS}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${TESSARO_WINDOWS_HEADERS}/${dir} SYMBOLIC)
  endif()
endforeach()
if(NOT EXISTS ${TESSARO_WINDOWS_HEADERS}/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann-json fehlt: Paket nlohmann-json3-dev installieren")
endif()

add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${TESSARO_WINDOWS_HEADERS})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
if(EXISTS ${TESSARO_WINDOWS_HEADERS}/boost)
  add_library(tessaro_boost_headers INTERFACE)
  target_include_directories(tessaro_boost_headers SYSTEM INTERFACE ${TESSARO_WINDOWS_HEADERS})
  add_library(Boost::headers ALIAS tessaro_boost_headers)
endif()

# GoogleTest from Debian's sources, built with the project's compiler but without its
# warning set, which is meant for our own code.
set(TESSARO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${TESSARO_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest-Quellen fehlen: Paket googletest installieren")
endif()
get_directory_property(tessaro_own_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${TESSARO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${tessaro_own_options}")
foreach(target gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${target})
    add_library(GTest::${target} ALIAS ${target})
  endif()
endforeach()

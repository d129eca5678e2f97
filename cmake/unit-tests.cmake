include(GoogleTest)

# Registers a GoogleTest program with CTest under the label "unit". A native build lists
# each case as its own test; a cross build runs the whole program as one test under its
# emulator (Wine), because listing the cases would start Wine during the build.
function(tessaro_add_unit_tests target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES LABELS unit)
  else()
    gtest_discover_tests(${target} PROPERTIES LABELS unit)
  endif()
endfunction()

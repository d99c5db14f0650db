# Compiler settings shared by every target, and the helpers that add a subsystem's
# test suite and fuzz targets in one consistent shape.

add_compile_options(-Wall -Wextra -Wpedantic)
# Qt's QStringLiteral and our table-driven code trip this one without any real hazard.
add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-missing-field-initializers>)

if(SORELL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    # The sanitizers and libFuzzer are meant to run optimised: at -O0 every byte a decoder
    # looks at is several calls and the fuzz targets ran at a fraction of their speed. The
    # build stays a Debug configuration so Qt's own checks (Q_ASSERT in its containers, left
    # out under QT_NO_DEBUG) and the absence of NDEBUG still hold; -O1 keeps the stacks readable.
    add_compile_options($<$<CONFIG:Debug>:-O1> $<$<CONFIG:Debug>:-g>)
    add_link_options(-fsanitize=address,undefined)
endif()
if(SORELL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "SORELL_FUZZ needs clang (libFuzzer); configure with CXX=clang++")
    endif()
    # Coverage for the code under test; only the fuzz executables link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# sorell_add_test_suite(<subsystem> SOURCES <files...> LIBRARIES <targets...>)
# One GoogleTest executable per subsystem, labelled with the subsystem's name so
# `ctest -L <subsystem>` runs exactly that layer.
function(sorell_add_test_suite subsystem)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    set(target ${subsystem}_tests)
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE sorell_test_support ${ARG_LIBRARIES} GTest::gtest GTest::gmock)
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES
            LABELS ${subsystem}
            TIMEOUT 300)
    # The environment is set by a file of our own that CTest includes after the discovered
    # tests: gtest_discover_tests hands PROPERTIES on as a flat list, so a list-valued
    # ENVIRONMENT would reach the tests as its first variable only.
    set(environment_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
    file(WRITE "${environment_file}"
        "set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \""
        "QT_QPA_PLATFORM=offscreen;"
        "TMPDIR=${CMAKE_BINARY_DIR}/test-home/tmp;"
        "SORELL_SOURCE_DIR=${PROJECT_SOURCE_DIR};"
        "ASAN_OPTIONS=detect_leaks=1;"
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp;"
        "UBSAN_OPTIONS=print_stacktrace=1\")\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${environment_file}")
endfunction()

# sorell_add_fuzzer(<name> SOURCES <files...> LIBRARIES <targets...>)
# A libFuzzer target; its seed corpus lives in fuzz/corpus/<name>/. The test
# script's sanitizer stage runs every target listed in SORELL_FUZZ_TARGETS briefly.
function(sorell_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY SORELL_FUZZ_TARGETS ${name})
endfunction()

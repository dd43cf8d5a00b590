# keystead_add_test(NAME SOURCES ... LIBS ... [QT] [TIMEOUT SECONDS])
# Adds a GoogleTest executable and registers its cases with CTest. Tests marked QT get a
# QApplication on the offscreen platform through keystead_test_main. TIMEOUT gives each case a
# time of its own instead of ctest's default (cases that configure and build, or start the demo).
function(keystead_add_test name)
    cmake_parse_arguments(ARG "QT" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    set(timeout "")
    if(ARG_TIMEOUT)
        set(timeout TIMEOUT ${ARG_TIMEOUT})
    endif()
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_QT)
        target_link_libraries(${name} PRIVATE keystead_test_main ${ARG_LIBS})
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${ARG_LIBS})
    endif()
    # Listing the cases starts the program; in the sanitizer build on a busy machine that takes far
    # longer than CMake's default five seconds, and a listing cut short stops the whole ctest run
    # (the tests that bring their own main() give the same time).
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${timeout} LABELS "${ARG_LABELS}")
endfunction()

# keystead_add_fuzz_replay(NAME FUZZ_SOURCE <file>... CORPUS <folder> [LIBS ...])
# Builds a fuzz target's entry point (and the sources beside it) with the normal compiler and a main
# that runs it over every seed of its committed corpus, so that the suite compiles every target and
# replays its seeds.
function(keystead_add_fuzz_replay name)
    cmake_parse_arguments(ARG "" "CORPUS" "FUZZ_SOURCE;LIBS" ${ARGN})
    add_executable(replay_${name} ${PROJECT_SOURCE_DIR}/tests/support/FuzzReplayMain.cpp ${ARG_FUZZ_SOURCE})
    target_link_libraries(replay_${name} PRIVATE ${ARG_LIBS})
    add_test(NAME ${name}_seed_replay COMMAND replay_${name} ${ARG_CORPUS})
endfunction()

# keystead_add_sanitizer_defaults()
# Links the sanitizers' default options and the leak suppressions of cmake/sanitizer into every
# program of the build. Call once, after every folder was added.
function(keystead_add_sanitizer_defaults)
    file(READ ${PROJECT_SOURCE_DIR}/cmake/sanitizer/leak-suppressions.txt KEYSTEAD_LEAK_SUPPRESSIONS)
    set(defaults ${PROJECT_BINARY_DIR}/SanitizerDefaults.cpp)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/sanitizer/SanitizerDefaults.cpp.in ${defaults} @ONLY)
    set(folders ${PROJECT_SOURCE_DIR})
    while(folders)
        list(POP_FRONT folders folder)
        get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${children})
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "EXECUTABLE")
                target_sources(${target} PRIVATE ${defaults})
            endif()
        endforeach()
    endwhile()
endfunction()

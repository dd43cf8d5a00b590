# keystead_add_test(NAME SOURCES ... LIBS ... [QT])
# Adds a GoogleTest executable and registers its cases with CTest. Tests marked QT get a
# QApplication on the offscreen platform through keystead_test_main.
function(keystead_add_test name)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_QT)
        target_link_libraries(${name} PRIVATE keystead_test_main ${ARG_LIBS})
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${ARG_LIBS})
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${ARG_LABELS}")
endfunction()

# keystead_add_fuzz_replay(NAME FUZZ_SOURCE <file> CORPUS <folder> [LIBS ...])
# Builds a fuzz target's entry point with the normal compiler and a main that runs it over every
# seed of its committed corpus, so that the suite compiles every target and replays its seeds.
function(keystead_add_fuzz_replay name)
    cmake_parse_arguments(ARG "" "FUZZ_SOURCE;CORPUS" "LIBS" ${ARGN})
    add_executable(replay_${name} ${PROJECT_SOURCE_DIR}/tests/support/FuzzReplayMain.cpp ${ARG_FUZZ_SOURCE})
    target_link_libraries(replay_${name} PRIVATE ${ARG_LIBS})
    add_test(NAME ${name}_seed_replay COMMAND replay_${name} ${ARG_CORPUS})
endfunction()

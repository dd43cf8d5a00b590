# keystead_add_test(NAME SOURCES ... LIBS ... [QT] [CLEARS_FREED_BLOCKS] [TIMEOUT SECONDS])
# Adds a GoogleTest executable and registers its cases with CTest. Tests marked QT get a
# QApplication on the offscreen platform through keystead_test_main. TIMEOUT gives each case a
# time of its own instead of ctest's default (cases that configure and build, or start the demo).
# Each case runs in a home of its own (keystead_test_program).
# CLEARS_FREED_BLOCKS: the test carries the program's own free() and realloc(), as keystead does
# (keystead_clear_freed_blocks), for the tests of the clearing and of the secrets it reaches.
function(keystead_add_test name)
    cmake_parse_arguments(ARG "QT;CLEARS_FREED_BLOCKS" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_QT)
        target_link_libraries(${name} PRIVATE keystead_test_main ${ARG_LIBS})
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${ARG_LIBS})
    endif()
    if(ARG_CLEARS_FREED_BLOCKS)
        keystead_clear_freed_blocks(${name})
    endif()
    keystead_discover_tests(${name} TIMEOUT "${ARG_TIMEOUT}" LABELS "${ARG_LABELS}")
endfunction()

# keystead_discover_tests(TARGET [TIMEOUT SECONDS] [LABELS ...])
# Registers the cases of a GoogleTest executable with CTest, for tests that bring their own main()
# (keystead_add_test does the same for the others); each case runs in a home of its own
# (keystead_test_program).
function(keystead_discover_tests target)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS" ${ARGN})
    set(timeout "")
    if(ARG_TIMEOUT)
        set(timeout TIMEOUT ${ARG_TIMEOUT})
    endif()
    keystead_test_program(${target})
    # Listing the cases starts the program; in the sanitizer build on a busy machine that takes far
    # longer than CMake's default five seconds, and a listing cut short stops the whole ctest run.
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${timeout} LABELS "${ARG_LABELS}")
endfunction()

# keystead_test_program(TARGET)
# Every program that ctest runs makes a home of its own as it starts (tests/support/TestHome.h):
# HOME and the XDG folders point into a fresh folder, so that no test writes into the home of the
# user who runs the suite.
function(keystead_test_program target)
    target_link_libraries(${target} PRIVATE keystead_test_home)
endfunction()

# keystead_add_fuzz_replay(NAME FUZZ_SOURCE <file>... CORPUS <folder> [LIBS ...])
# Builds a fuzz target's entry point (and the sources beside it) with the normal compiler and a main
# that runs it over every seed of its committed corpus, so that the suite compiles every target and
# replays its seeds.
function(keystead_add_fuzz_replay name)
    cmake_parse_arguments(ARG "" "CORPUS" "FUZZ_SOURCE;LIBS" ${ARGN})
    add_executable(replay_${name} ${PROJECT_SOURCE_DIR}/tests/support/FuzzReplayMain.cpp ${ARG_FUZZ_SOURCE})
    target_link_libraries(replay_${name} PRIVATE ${ARG_LIBS})
    keystead_test_program(replay_${name})
    add_test(NAME ${name}_seed_replay COMMAND replay_${name} ${ARG_CORPUS})
endfunction()

# keystead_add_sanitizer_defaults()
# Links the sanitizers' default options and the leak suppressions of cmake/sanitizer into every
# program of the build. Call once, after every folder was added.
function(keystead_add_sanitizer_defaults)
    file(READ ${PROJECT_SOURCE_DIR}/cmake/sanitizer/leak-suppressions.txt KEYSTEAD_LEAK_SUPPRESSIONS)
    set(defaults ${PROJECT_BINARY_DIR}/SanitizerDefaults.cpp)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/sanitizer/SanitizerDefaults.cpp.in ${defaults} @ONLY)
    keystead_executables(executables)
    foreach(target IN LISTS executables)
        target_sources(${target} PRIVATE ${defaults})
    endforeach()
endfunction()

# keystead_executables(VARIABLE)
# Every executable target that the folders added so far define.
function(keystead_executables variable)
    set(executables "")
    set(folders ${PROJECT_SOURCE_DIR})
    while(folders)
        list(POP_FRONT folders folder)
        get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${children})
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "EXECUTABLE")
                list(APPEND executables ${target})
            endif()
        endforeach()
    endwhile()
    set(${variable} "${executables}" PARENT_SCOPE)
endfunction()

# keystead_sanitizers(VARIABLE)
# The sanitizers that the build's flags turn on (-fsanitize=a,b), from the flags CMake was given
# (CMAKE_<LANG>_FLAGS and the build type's, the linker's) and the options of the top folder
# (KEYSTEAD_SANITIZE, KEYSTEAD_BUILD_FUZZ): what the build compiles with decides, whoever set it.
function(keystead_sanitizers variable)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
    get_directory_property(compileOptions DIRECTORY ${PROJECT_SOURCE_DIR} COMPILE_OPTIONS)
    get_directory_property(linkOptions DIRECTORY ${PROJECT_SOURCE_DIR} LINK_OPTIONS)
    set(flags "${CMAKE_C_FLAGS} ${CMAKE_C_FLAGS_${type}} ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}}"
        "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_${type}} ${compileOptions} ${linkOptions}")
    string(REGEX MATCHALL "-fsanitize=[^ ;]+" turnedOn "${flags}")
    set(found "")
    foreach(flag IN LISTS turnedOn)
        string(REPLACE "-fsanitize=" "" names "${flag}")
        string(REPLACE "," ";" names "${names}")
        list(APPEND found ${names})
    endforeach()
    list(REMOVE_DUPLICATES found)
    set(${variable} "${found}" PARENT_SCOPE)
endfunction()

# keystead_clear_freed_blocks(TARGET)
# Puts the program's own free() and realloc() (common/FreedBlockClearing.cpp) into an executable:
# keystead, and the tests and benchmarks of the clearing and of the secrets it reaches. No other
# program carries them (keystead_list_executables, and the test that reads its list).
function(keystead_clear_freed_blocks target)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
        message(FATAL_ERROR "${target}: only an executable carries the program's own free()")
    endif()
    target_link_libraries(${target} PRIVATE keystead_freed_block_clearing)
    set_target_properties(${target} PROPERTIES KEYSTEAD_CLEARS_FREED_BLOCKS ON)
endfunction()

# keystead_list_executables(FILE)
# Writes every executable of the build into FILE, one a line: its path, a tab, and 1 when it
# carries the program's own free() and realloc() (keystead_clear_freed_blocks), "own" when it
# defines its own allocator functions in their place (property KEYSTEAD_DEFINES_ITS_OWN_FREE), else 0.
# Call once, after every folder was added.
function(keystead_list_executables file)
    set(lines "")
    keystead_executables(executables)
    foreach(target IN LISTS executables)
        get_target_property(carries ${target} KEYSTEAD_CLEARS_FREED_BLOCKS)
        get_target_property(own ${target} KEYSTEAD_DEFINES_ITS_OWN_FREE)
        if(own)
            string(APPEND lines "$<TARGET_FILE:${target}>\town\n")
        elseif(carries)
            string(APPEND lines "$<TARGET_FILE:${target}>\t1\n")
        else()
            string(APPEND lines "$<TARGET_FILE:${target}>\t0\n")
        endif()
    endforeach()
    file(GENERATE OUTPUT ${file} CONTENT "${lines}")
endfunction()

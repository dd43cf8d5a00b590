# Every program that ctest runs makes a home of its own as it starts (tests/support/TestHome.h): the
# first word of each test's command, as ctest lists them, is a program of the build that defines
# KeysteadTest::TestHome, or CMake running a check script of the suite, which writes nothing.
#   cmake -DBUILD=<build folder> -DCTEST=<ctest> -DCMAKE=<cmake> -DNM=<nm> -P CheckTestHomes.cmake
# ctest writes its log (Testing/Temporary/LastTest.log) even when it only lists, and the suite that
# runs this check writes the same file meanwhile: the listing runs on a copy of the build's test
# files (their includes name the build's files by their full paths), in a folder of its own.
file(GLOB_RECURSE testFiles RELATIVE "${BUILD}" "${BUILD}/CTestTestfile.cmake" "${BUILD}/*/CTestTestfile.cmake")
string(RANDOM LENGTH 12 tag)
set(copy "${BUILD}/.test-homes-listing-${tag}")
foreach(testFile IN LISTS testFiles)
    get_filename_component(folder "${copy}/${testFile}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${BUILD}/${testFile}" "${copy}/${testFile}")
endforeach()
execute_process(COMMAND ${CTEST} --show-only=json-v1 WORKING_DIRECTORY ${copy}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
file(REMOVE_RECURSE "${copy}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "ctest could not list the tests: ${errors}")
endif()
# A square bracket in an element would join the list's elements: the listing's arrays open with "<".
string(REPLACE "[" "<" listing "${listing}")
string(REGEX MATCHALL "\"command\"[ \t\r\n]*:[ \t\r\n]*<[ \t\r\n]*\"[^\"]*\"" commands "${listing}")
set(programs "")
foreach(command IN LISTS commands)
    string(REGEX REPLACE ".*\"([^\"]*)\"$" "\\1" program "${command}")
    list(APPEND programs "${program}")
endforeach()
list(LENGTH programs tests)
list(REMOVE_DUPLICATES programs)
set(failures "")
set(checked 0)
foreach(program IN LISTS programs)
    if(program STREQUAL CMAKE)
        continue()
    endif()
    string(FIND "${program}" "${BUILD}/" at)
    if(NOT at EQUAL 0)
        string(APPEND failures "${program}: a program from outside the build\n")
        continue()
    endif()
    # The symbols go through grep: a program's whole table is megabytes that CMake matches slowly.
    execute_process(COMMAND ${NM} --extern-only --defined-only "${program}"
                    COMMAND grep -c "_ZN12KeysteadTest8TestHome4path"
                    OUTPUT_QUIET ERROR_VARIABLE errors RESULTS_VARIABLE results)
    list(GET results 0 listed)
    list(GET results 1 found)
    if(NOT listed EQUAL 0)
        string(APPEND failures "${program}: nm failed: ${errors}\n")
    elseif(NOT found EQUAL 0)
        string(APPEND failures "${program}: makes no home of its own (keystead_test_program)\n")
    endif()
    math(EXPR checked "${checked} + 1")
endforeach()
if(checked EQUAL 0)
    message(FATAL_ERROR "Not one program to check among the ${tests} tests ctest lists in ${BUILD}")
endif()
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${checked} programs of ${tests} tests checked")

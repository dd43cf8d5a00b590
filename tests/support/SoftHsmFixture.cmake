# The demo token set, made once at build time by the demo script; SoftHsmFixture copies it for
# each test. Kept in its own file so the fixture's build stays apart from the other fixtures.
set(KEYSTEAD_DEMO_TOKENS ${CMAKE_CURRENT_BINARY_DIR}/demo-tokens)
add_custom_command(
    OUTPUT ${KEYSTEAD_DEMO_TOKENS}/brondelp11.ini
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${KEYSTEAD_DEMO_TOKENS}
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/make-demo-tokens.sh ${KEYSTEAD_DEMO_TOKENS}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make-demo-tokens.sh
    COMMENT "Making the demo token set"
    VERBATIM)
add_custom_target(keystead_demo_tokens DEPENDS ${KEYSTEAD_DEMO_TOKENS}/brondelp11.ini)

# The demo tokens for one test, and OpenSC's pkcs11-tool over them as an independent client.
add_library(keystead_test_softhsm STATIC SoftHsmFixture.h SoftHsmFixture.cpp Pkcs11Tool.h Pkcs11Tool.cpp)
target_link_libraries(keystead_test_softhsm PUBLIC Qt5::Core)
target_compile_definitions(keystead_test_softhsm PRIVATE
    KEYSTEAD_DEMO_TOKENS="${KEYSTEAD_DEMO_TOKENS}"
    KEYSTEAD_P11_MODULE="$<TARGET_FILE:brondelp11>")
add_dependencies(keystead_test_softhsm keystead_demo_tokens brondelp11)
# A module built with the sanitizers loads into pkcs11-tool only when their runtimes are there from
# the tool's start.
if(KEYSTEAD_SANITIZE)
    set(runtimes)
    foreach(runtime libasan.so libubsan.so)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
            list(APPEND runtimes "${path}")
        endif()
    endforeach()
    list(JOIN runtimes ":" runtimes)
    target_compile_definitions(keystead_test_softhsm PRIVATE KEYSTEAD_SANITIZER_RUNTIMES="${runtimes}")
endif()

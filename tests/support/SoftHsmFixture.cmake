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

add_library(keystead_test_softhsm STATIC SoftHsmFixture.h SoftHsmFixture.cpp)
target_compile_definitions(keystead_test_softhsm PRIVATE
    KEYSTEAD_DEMO_TOKENS="${KEYSTEAD_DEMO_TOKENS}"
    KEYSTEAD_P11_MODULE="$<TARGET_FILE:brondelp11>")
add_dependencies(keystead_test_softhsm keystead_demo_tokens brondelp11)

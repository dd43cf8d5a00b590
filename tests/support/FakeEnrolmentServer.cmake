# The enrolment tests' PKI, the test CA as the clients' embedded trust anchor, and the fake
# enrolment server: a library for the tests and a program of its own.

# --- test PKI: made at build time in the build tree by the openssl command line ------------------
set(KEYSTEAD_TEST_PKI_DIR ${CMAKE_CURRENT_BINARY_DIR}/test-pki)
set(test_pki_outputs "")
foreach(name IN ITEMS keystead-test-ca keystead-test-intermediate server foreign-ca foreign-server)
    list(APPEND test_pki_outputs ${KEYSTEAD_TEST_PKI_DIR}/${name}.pem ${KEYSTEAD_TEST_PKI_DIR}/${name}.key)
endforeach()
add_custom_command(OUTPUT ${test_pki_outputs}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/make-test-pki.sh ${KEYSTEAD_TEST_PKI_DIR}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make-test-pki.sh
            ${PROJECT_SOURCE_DIR}/tests/support/openssl-pki.sh
    COMMENT "Making the enrolment tests' PKI with the openssl command line"
    VERBATIM)
add_custom_target(keystead_test_pki DEPENDS ${test_pki_outputs})

# --- the test CA under the embedded CA folder's prefix --------------------------------------------
# Its key never enters a production resource: only test programs link keystead_test_ca_resource,
# and the program's own code has no other way to trust anything.
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/test_ca.qrc CONTENT
"<!DOCTYPE RCC><RCC version=\"1.0\">
<qresource prefix=\"/ca_certificates\">
    <file alias=\"ca_certificates/keystead-test-ca.pem\">${KEYSTEAD_TEST_PKI_DIR}/keystead-test-ca.pem</file>
</qresource>
</RCC>
")
qt5_add_resources(test_ca_sources ${CMAKE_CURRENT_BINARY_DIR}/test_ca.qrc)
add_library(keystead_test_ca_resource OBJECT ${test_ca_sources})
target_link_libraries(keystead_test_ca_resource PUBLIC Qt5::Core)
add_dependencies(keystead_test_ca_resource keystead_test_pki)
target_compile_definitions(keystead_test_ca_resource INTERFACE
    KEYSTEAD_TEST_CA_CERT="${KEYSTEAD_TEST_PKI_DIR}/keystead-test-ca.pem"
    KEYSTEAD_TEST_CA_KEY="${KEYSTEAD_TEST_PKI_DIR}/keystead-test-ca.key")

# --- the fake enrolment server and the CONNECT proxy ----------------------------------------------
find_package(ZLIB REQUIRED)
add_library(keystead_test_enrolment_server STATIC
    FakeEnrolmentServer.h FakeEnrolmentServer.cpp
    HostileKeys.h HostileKeys.cpp
    FakeEnrolmentServerThread.h FakeEnrolmentServerThread.cpp
    LowDelayStates.h LowDelayStates.cpp
    OrderStateFile.h OrderStateFile.cpp
    FakeConnectProxy.h FakeConnectProxy.cpp
    ReplyInjector.h
)
set_target_properties(keystead_test_enrolment_server PROPERTIES AUTOMOC ON)
target_link_libraries(keystead_test_enrolment_server
    PUBLIC keystead_enrolment Qt5::Network Qt5::Xml
    PRIVATE keystead_common_openssl ZLIB::ZLIB)
target_compile_definitions(keystead_test_enrolment_server PUBLIC KEYSTEAD_TEST_PKI_DIR="${KEYSTEAD_TEST_PKI_DIR}")
add_dependencies(keystead_test_enrolment_server keystead_test_pki)

add_executable(keystead_fake_enrolment_server FakeEnrolmentServerMain.cpp)
target_link_libraries(keystead_fake_enrolment_server PRIVATE keystead_test_enrolment_server)

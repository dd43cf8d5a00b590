# A complete temporary installation with the middleware stand-ins and the demo tokens, the token
# layer started over it, the review programs' start-up over it and the screen pictures they take.
add_library(keystead_test_installation STATIC
    TestInstallation.h TestInstallation.cpp
    StandInControl.h StandInControl.cpp
    StartedTokenLayer.h StartedTokenLayer.cpp
    ScreenCapture.h ScreenCapture.cpp
    ReviewProgram.h ReviewProgram.cpp
    DialogShooter.h DialogShooter.cpp)
target_link_libraries(keystead_test_installation PUBLIC keystead_test_support keystead_test_softhsm keystead_foundation keystead_token PkgConfig::P11KIT ${CMAKE_DL_LIBS})
target_compile_definitions(keystead_test_installation PRIVATE
    KEYSTEAD_STANDIN_P11_MODULE="$<TARGET_FILE:brondelp11>"
    KEYSTEAD_STANDIN_JC_LIBRARY="$<TARGET_FILE:brondeljc1>")
add_dependencies(keystead_test_installation brondelp11 brondeljc1)

# Closes a window on an X display the way a window manager does; used with Xvfb.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KEYSTEAD_XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(keystead_test_xclose XWindowCloser.cpp)
target_link_libraries(keystead_test_xclose PRIVATE PkgConfig::KEYSTEAD_XCB)

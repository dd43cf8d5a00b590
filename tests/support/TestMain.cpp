/*
 * Selects the offscreen platform before the QApplication exists, then runs all tests.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include "tests/support/QtTestEnvironment.h"

int main(int argc, char** argv)
{
    KeysteadTest::useOffscreenPlatform();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

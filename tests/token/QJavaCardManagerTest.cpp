#include "token/QJavaCardManager.h"

#include <gtest/gtest.h>

#include "app/AppResult.h"
#include "tests/support/TempDir.h"

using KeysteadTest::TempDir;

TEST(QJavaCardManagerTest, LoadOutcomes)
{
    TempDir dir;
    const QString notALibrary = dir.writeFile("libbrondeljc1.so", "not a library\n");
    struct Case
    {
        const char* name;
        QString path;
        quint32 expected;
    };
    const Case cases[] = {
        {"missing file", dir.filePath("absent.so"), MissingComponent},
        {"relative name", QStringLiteral("libbrondeljc1.so"), InvalidComponent},
        {"not a library", notALibrary, InvalidComponent},
        {"no entry point", QStringLiteral(KEYSTEAD_JC_NOENTRY_LIBRARY), InvalidComponent},
        {"no table", QStringLiteral(KEYSTEAD_JC_NULLTABLE_LIBRARY), InvalidComponent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJavaCardManager manager;
        EXPECT_EQ(manager.initialize(c.path), c.expected);
        EXPECT_EQ(manager.get_VersionJavaCard(), 0u);
        EXPECT_EQ(manager.finalize(), 0u);
    }

    QJavaCardManager manager;
    ASSERT_EQ(manager.initialize(QStringLiteral(KEYSTEAD_JC_LIBRARY)), 0u);
    // The stand-in's default version.
    EXPECT_EQ(manager.get_VersionJavaCard(), 8u);
    EXPECT_EQ(manager.finalize(), 0u);
}

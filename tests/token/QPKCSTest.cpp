#include "token/QPKCS.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "app/AppResult.h"
#include "tests/support/TempDir.h"
#include "tests/token/SoftHsmTokens.h"

using KeysteadTest::SoftHsmTokens;
using KeysteadTest::TempDir;

namespace {

struct LoadCase
{
    const char* name;
    QString path;
    quint32 expected;
};

} // namespace

TEST(QPKCSTest, LoadFailuresGiveTheirCodesAndLeaveTheBindingUnbound)
{
    TempDir dir;
    const QString notALibrary = dir.writeFile("libnot-a-library.so", "this is text, not code\n");
    // A real module file named relatively: refused before the loader could search for it.
    QFile::copy(SoftHsmTokens::instance().modulePath, dir.filePath("libsofthsm2.so"));

    const LoadCase cases[] = {
        {"missing file", dir.filePath("libabsent.so"), MissingComponent},
        {"empty path", QString(), InvalidComponent},
        {"relative name", QStringLiteral("libsofthsm2.so"), InvalidComponent},
        {"relative path", QStringLiteral("./libsofthsm2.so"), InvalidComponent},
        {"not a library", notALibrary, InvalidComponent},
        {"no C_GetFunctionList", QStringLiteral(KEYSTEAD_NO_ENTRY_LIBRARY), InvalidComponent},
    };
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        QPKCS binding;
        EXPECT_EQ(binding.initialize(c.path), c.expected);
        EXPECT_FALSE(binding.isBound());
        CK_INFO info = {};
        EXPECT_EQ(binding.C_GetInfo(&info), CKR_CRYPTOKI_NOT_INITIALIZED);
        // Nothing was bound, so there is nothing to finalise.
        EXPECT_EQ(binding.finalize(), 0u);
    }
    QDir::setCurrent(previous);
}

TEST(QPKCSTest, BindsTheModuleAndRefusesEveryCallAfterFinalize)
{
    QPKCS binding;
    ASSERT_EQ(binding.initialize(SoftHsmTokens::instance().modulePath), 0u);
    EXPECT_TRUE(binding.isBound());

    CK_INFO info = {};
    ASSERT_EQ(binding.C_GetInfo(&info), CKR_OK);
    EXPECT_EQ(info.cryptokiVersion.major, 2);

    CK_ULONG count = 0;
    EXPECT_EQ(binding.C_GetSlotList(CK_TRUE, nullptr, &count), CKR_OK);
    EXPECT_GE(count, 1u);

    EXPECT_EQ(binding.finalize(), 0u);
    EXPECT_FALSE(binding.isBound());
    // The module may be unmapped now; a late call must not reach it.
    EXPECT_EQ(binding.C_GetInfo(&info), CKR_CRYPTOKI_NOT_INITIALIZED);
    EXPECT_EQ(binding.C_GetSlotList(CK_TRUE, nullptr, &count), CKR_CRYPTOKI_NOT_INITIALIZED);
    CK_SLOT_ID slot = 0;
    EXPECT_EQ(binding.C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr), CKR_CRYPTOKI_NOT_INITIALIZED);
    EXPECT_EQ(binding.C_Login(1, CKU_USER, nullptr, 0), CKR_CRYPTOKI_NOT_INITIALIZED);
    // A second finalize finds nothing bound.
    EXPECT_EQ(binding.finalize(), 0u);
}

TEST(QPKCSTest, AModuleThatIsAlreadyInitialisedIsReportedAsSuch)
{
    QPKCS first;
    ASSERT_EQ(first.initialize(SoftHsmTokens::instance().modulePath), 0u);

    // The same module file, bound a second time in the process: the module keeps one state per
    // process and answers CKR_CRYPTOKI_ALREADY_INITIALIZED, which must not pass as success.
    QPKCS second;
    EXPECT_EQ(second.initialize(SoftHsmTokens::instance().modulePath), CKR_CRYPTOKI_ALREADY_INITIALIZED);
    EXPECT_FALSE(second.isBound());
    EXPECT_EQ(second.finalize(), 0u);

    // The first binding is untouched by the failed second one.
    CK_INFO info = {};
    EXPECT_EQ(first.C_GetInfo(&info), CKR_OK);
    EXPECT_EQ(first.finalize(), 0u);
}

TEST(QPKCSTest, CanBeBoundAgainAfterFinalize)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QPKCS binding;
        ASSERT_EQ(binding.initialize(SoftHsmTokens::instance().modulePath), 0u);
        CK_INFO info = {};
        EXPECT_EQ(binding.C_GetInfo(&info), CKR_OK);
        EXPECT_EQ(binding.finalize(), 0u);
    }
}

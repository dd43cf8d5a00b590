/*
 * Checks what the logger writes: one INFO line logged to a file and matched whole against its
 * expected form, and the lower-case, unpadded hex text of result codes.
 */
#include "app/AppResult.h"
#include "app/LogMessage.h"
#include "app/TraceScope.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty string, which the line's pattern cannot match.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLatin1(file.readAll());
}

} // namespace

TEST(LoggerTest, LineFormatKeepsQDebugSpacing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log.txt");
    ASSERT_EQ(initLogger(ModeBasic, LogToFile, LogInfo, path), 0u);
    LOG_INFO << "Application Path: " << QString("C:/App");
    closeLogger();

    // Each streamed item is followed by a space and a QString is quoted, hence two spaces before
    // "C:/App" and one before the newline.
    const QRegularExpression line(
        R"(^\[ INFO\] \[ \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} \] Application Path:  "C:/App" \n$)");
    EXPECT_TRUE(line.match(readAll(path)).hasMatch()) << readAll(path).toStdString();
}

TEST(LoggerTest, HexCodeIsLowerCaseWithoutPadding)
{
    EXPECT_EQ(hexCode(FileAccess), "80001004");
    EXPECT_EQ(hexCode(0x31), "31");
    EXPECT_EQ(hexCode(0), "0");
}

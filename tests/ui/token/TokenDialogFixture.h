#pragma once

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>
#include <ostream>

#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "foundation/Logger.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstallation.h"
#include "token/QJavaCardManager.h"
#include "token/QPKCSManager.h"
#include "ui/QKSUBalloonTip.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace KeysteadTest {

// The dialog's balloon tip, or null when it has none.
inline QKSUBalloonTip* balloonOf(QDialog& dialog)
{
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        if (auto* balloon = dynamic_cast<QKSUBalloonTip*>(child)) {
            return balloon;
        }
    }
    return nullptr;
}

// True when the dialog's status label shows that picture of the theme.
inline bool showsThemePicture(QDialog& dialog, const char* statusLabel, const char* picture)
{
    const QImage shown = dialog.findChild<QLabel*>(QLatin1String(statusLabel))
                             ->pixmap(Qt::ReturnByValue)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    const QImage expected = QImage(getThemePath(QString::fromLatin1(picture))).convertToFormat(QImage::Format_ARGB32);
    return !shown.isNull() && shown == expected;
}

// A token dialog's world: a test installation with the demo tokens, its configuration, a log at
// level TRACE, the token manager bound to the module stand-in (with its test controls reset), the
// Java Card library stand-in, and a window for the dialog to cover.
class TokenDialogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_installation.ok());
        QString text;
        ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
        ASSERT_EQ(initLogger(ModeExtensive, LogToFile, LogTrace, m_logPath), 0u);
        StandInControl::reset();
        startManager();
        ASSERT_EQ(m_javaCard.initialize(TestInstallation::standInJavaCardLibrary()), 0u);
        m_parent.resize(500, 400);
    }

    void TearDown() override
    {
        StandInControl::reset();
        if (m_manager.isBound()) {
            m_manager.finalize();
        }
        closeLogger();
        initLogger(ModeBasic, LogOff, LogInfo, QString());
        freeConfiguration();
    }

    // Binds the manager to the module stand-in again, after a test has let go of it.
    void startManager() { ASSERT_EQ(m_manager.initialize(TestInstallation::standInModule()), 0u); }

    QString logText() const { return QString::fromUtf8(TempDir::readFile(m_logPath)); }

    TestInstallation m_installation;
    QString m_logPath = m_installation.scratchFolder() + QStringLiteral("/keystead.log");
    QPKCSManager m_manager;
    QJavaCardManager m_javaCard;
    QWidget m_parent;
};

} // namespace KeysteadTest

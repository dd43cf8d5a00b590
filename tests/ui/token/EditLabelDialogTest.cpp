/*
 * Tests the label-edit dialog against the demo token, with a user-logged-in session and the
 * features worker running on its own thread. SetUp finds the "Demo User" certificate, and each
 * test edits its label. write() drives the dialog through OK and returns the code the dialog
 * finished with. Label reads go straight through the manager, so each test checks what reached the
 * token itself. The worker must be destroyed before the fixture's own teardown releases the
 * module.
 */
#include "ui/token/QEditLabelDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

#include "tests/support/ModalDriver.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/support/StandInControl.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/token/TokenDialogFixture.h"
#include "token/FeaturesThread.h"
#include "token/PKCS11Features.h"
#include "token/SlotEventStatus.h"

using namespace KeysteadTest;

namespace {

QLineEdit* labelEdit(QDialog& dialog)
{
    // Qt returns null when no child has that object name, so a renamed widget shows up as a crash
    // here.
    return dialog.findChild<QLineEdit*>("labelEdit");
}

// The demo token's objects as the main window reaches them: a logged-in session and the worker
// on its own thread.
class EditLabelDialogTest : public TokenSessionFixture
{
protected:
    void SetUp() override
    {
        TokenSessionFixture::SetUp();
        // The session is logged in as the user before the worker exists and before the certificate
        // search, so the dialog works in an already logged-in session.
        ASSERT_EQ(m_manager.login(m_session, CKU_USER, QStringLiteral("123456")), 0u);
        m_worker = std::make_unique<FeaturesThread>(std::make_unique<PKCS11Features>(&m_manager, nullptr));
        QVector<CK_OBJECT_HANDLE> certificates;
        ASSERT_EQ(m_manager.findObjectsByClass(m_session, CKO_CERTIFICATE, false, &certificates), 0u);
        // If several certificates carry the label, the last one found is kept.
        for (const CK_OBJECT_HANDLE certificate : certificates) {
            if (label(certificate) == QStringLiteral("Demo User")) {
                m_object = certificate;
            }
        }
        // A handle of 0 means no "Demo User" certificate was found, and every test depends on
        // having one.
        ASSERT_NE(m_object, 0u);
    }

    void TearDown() override
    {
        // The worker's thread ends before the module goes.
        m_worker.reset();
        TokenSessionFixture::TearDown();
    }

    QString label(CK_OBJECT_HANDLE object)
    {
        QVariant value;
        EXPECT_EQ(m_manager.getAttributeValue(m_session, object, CKA_LABEL, &value), 0u);
        // The attribute bytes are decoded as UTF-8, and an empty attribute gives an empty string.
        return QString::fromUtf8(value.toByteArray());
    }

    // Writes the label through a dialog, the wait dialog answered by the worker's end; the code
    // the dialog ended with.
    int write(const QString& newLabel)
    {
        // The driver exists before the dialog, so the modal wait dialog that OK opens is captured
        // rather than blocking the test.
        ModalDriver driver;
        awaitWait(driver);
        QEditLabelDialog dialog(m_worker->worker(), &m_manager, m_session, m_object, &m_parent);
        ready(dialog);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        typeInto(labelEdit(dialog), newLabel);
        dialog.findChild<QPushButton*>("okButton")->click();
        EXPECT_EQ(driver.captured().size(), 1);
        EXPECT_FALSE(finished.isEmpty());
        // -1 stands apart from the dialog's own codes, 0 for not written and 1 for written.
        return finished.isEmpty() ? -1 : finished.constLast().at(0).toInt();
    }

    std::unique_ptr<FeaturesThread> m_worker;
    CK_OBJECT_HANDLE m_object = 0;
};

TEST_F(EditLabelDialogTest, ShowsTheCurrentLabel)
{
    QEditLabelDialog dialog(m_worker->worker(), &m_manager, m_session, m_object, &m_parent);
    ready(dialog);
    EXPECT_EQ(labelEdit(dialog)->text(), QStringLiteral("Demo User"));
}

TEST_F(EditLabelDialogTest, ANonAsciiLabelIsWrittenAsUtf8)
{
    const QString newLabel =
        QString::fromUtf8("D\xC3\xABmo \xC3\x9Cser \xE2\x9C\x93 \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A");
    // 1 means the dialog accepted the input and the write succeeded.
    EXPECT_EQ(write(newLabel), 1);
    EXPECT_EQ(label(m_object), newLabel);

    // The worker stops and the module is finalized before the external pkcs11-tool process reads
    // the token.
    m_worker.reset();
    m_manager.finalize();
    const QString unusable = Pkcs11Tool::unavailable();
    if (!unusable.isEmpty()) {
        GTEST_SKIP() << unusable.toStdString();
    }
    bool ok = false;
    const QString output = Pkcs11Tool::run({"--slot", "0", "--list-objects", "--type", "cert"}, &ok);
    ASSERT_TRUE(ok) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("label:      ") + newLabel)) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("label:      Demo User\n"))) << output.toStdString();
}

TEST_F(EditLabelDialogTest, AnEmptyLabelIsWrittenAsNoBytes)
{
    // An empty label must reach the token as a zero-length value, with no terminator byte.
    EXPECT_EQ(write(QString()), 1);
    QVariant value;
    ASSERT_EQ(m_manager.getAttributeValue(m_session, m_object, CKA_LABEL, &value), 0u);
    EXPECT_TRUE(value.toByteArray().isEmpty());
}

TEST_F(EditLabelDialogTest, AFailedWriteEndsWithZero)
{
    // The injection makes the next single C_SetAttributeValue call fail with CKR_DEVICE_ERROR. The
    // dialog then ends with 0 and the old label stays.
    StandInControl::inject("C_SetAttributeValue", CKR_DEVICE_ERROR, 1);
    EXPECT_EQ(write(QStringLiteral("Renamed")), 0);
    EXPECT_EQ(label(m_object), QStringLiteral("Demo User"));
}

TEST_F(EditLabelDialogTest, CancelAndEscapeLeaveTheLabel)
{
    // Both ways out run against the same fixture, and the label is checked once after both.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        QEditLabelDialog dialog(m_worker->worker(), &m_manager, m_session, m_object, &m_parent);
        ready(dialog);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        typeInto(labelEdit(dialog), QStringLiteral("Renamed"));
        if (escape) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            dialog.findChild<QPushButton*>("cancelButton")->click();
        }
        ASSERT_FALSE(finished.isEmpty());
        EXPECT_EQ(finished.constLast().at(0).toInt(), 0);
    }
    EXPECT_EQ(label(m_object), QStringLiteral("Demo User"));
}

TEST_F(EditLabelDialogTest, SlotEventsEndItForItsTokenOrALostSession)
{
    expectSessionSlotEventsEndIt([this] {
        return std::make_unique<QEditLabelDialog>(m_worker->worker(), &m_manager, m_session, m_object,
                                                  &m_parent);
    });
}

// The worker ends other requests with the same signal: one that ends before this dialog asked for
// anything is not its answer.
TEST_F(EditLabelDialogTest, AnotherRequestsEndBeforeOkIsIgnored)
{
    QEditLabelDialog dialog(m_worker->worker(), &m_manager, m_session, m_object, &m_parent);
    ready(dialog);
    QSignalSpy finished(&dialog, &QDialog::finished);
    QSignalSpy workerDone(m_worker->worker(), &Features::done);
    dialog.show();
    // A queued editLabel call with a bogus handle makes the worker emit done before the dialog has
    // sent any request.
    m_worker->worker()->setSession(m_session);
    QMetaObject::invokeMethod(m_worker->worker(), "editLabel", Qt::QueuedConnection,
                              Q_ARG(CK_OBJECT_HANDLE, CK_OBJECT_HANDLE(0xDEAD)), Q_ARG(QByteArray, "x"));
    ASSERT_TRUE(waitUntil([&] { return workerDone.size() == 1; }));
    // The end has reached the dialog too.
    ASSERT_TRUE(KeysteadTest::waitForQueueOf(m_worker->worker()));
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(dialog.isVisible());
    // After that stray end, a real write still completes with 1 and stores the new label.
    EXPECT_EQ(write(QStringLiteral("After")), 1);
    EXPECT_EQ(label(m_object), QStringLiteral("After"));
}

} // namespace

#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "tests/flows/FlowTestSupport.h"
#include "tests/support/SecretScan.h"
#include "tests/support/TempDir.h"

namespace KeysteadTest {

// The fake enrolment server as a process of its own, the only one that knows the order's password
// and the certificate password: it reads them from files the test writes straight from its
// secrets, so that every copy a search of this process finds is the program's. `orderArguments`
// shape the order further (the server program's options).
class SecretServer
{
public:
    SecretServer(const TempDir& folder, const SecretScan& orderPassword, const SecretScan& certificatePassword,
                 const QStringList& orderArguments)
    {
        const QString orderFile = folder.filePath(QStringLiteral("order-password"));
        const QString certificateFile = folder.filePath(QStringLiteral("certificate-password"));
        if (!orderPassword.writeTo(QFile::encodeName(orderFile).constData()) ||
            !certificatePassword.writeTo(QFile::encodeName(certificateFile).constData())) {
            return;
        }
        m_process.start(QStringLiteral(KEYSTEAD_FAKE_ENROLMENT_SERVER),
                        QStringList{QStringLiteral("--request-id"), OrderId, QStringLiteral("--password-file"),
                                    orderFile, QStringLiteral("--certificate-password-file"), certificateFile} +
                            orderArguments);
        while (m_process.waitForReadyRead(30000) && !m_process.canReadLine()) {
        }
        m_url = QString::fromLatin1(m_process.readLine()).trimmed();
    }
    ~SecretServer()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    SecretServer(const SecretServer&) = delete;
    SecretServer& operator=(const SecretServer&) = delete;

    // https://localhost:<port>/enrol, or empty when the server did not start.
    const QString& url() const { return m_url; }

private:
    QProcess m_process;
    QString m_url;
};

} // namespace KeysteadTest

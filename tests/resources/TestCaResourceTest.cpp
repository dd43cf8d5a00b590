/*
 * Checks that the test build's CA resource folder holds exactly one file: a single self-signed PEM
 * certificate with the expected common name and no private-key text. It must also match, byte for
 * byte, the certificate file named by KEYSTEAD_TEST_CA_CERT, whose key file must exist on disk
 * beside it.
 */
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <gtest/gtest.h>

// The test CA reaches the folder the enrolment clients trust, through a test-only resource.
TEST(TestCaResourceTest, TestCaIsTheOnlyEmbeddedAnchor)
{
    const QDir folder(":/ca_certificates/ca_certificates");
    // The list must equal this one name exactly, so an extra file or a renamed one fails.
    ASSERT_EQ(folder.entryList(QDir::Files), QStringList{"keystead-test-ca.pem"});

    QFile file(folder.filePath("keystead-test-ca.pem"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pem = file.readAll();
    EXPECT_FALSE(pem.contains("PRIVATE KEY"));
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
    ASSERT_EQ(certificates.size(), 1);
    EXPECT_TRUE(certificates.first().isSelfSigned());
    EXPECT_EQ(certificates.first().subjectInfo(QSslCertificate::CommonName), QStringList{"keystead test CA"});

    QFile onDisk(KEYSTEAD_TEST_CA_CERT);
    ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
    EXPECT_EQ(onDisk.readAll(), pem);
    EXPECT_TRUE(QFile::exists(KEYSTEAD_TEST_CA_KEY));
}

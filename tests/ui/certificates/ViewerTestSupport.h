#pragma once

#include "tests/support/QtPrinters.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "crypto/QCertificate.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestInstallation.h"

class QDialog;
class QSystemACertificate;
class QTreeWidget;
class QTreeWidgetItem;
class QViewCertificateDialog;

namespace viewertest {

// A certificate of make-viewer-fixtures.sh, by file name ("rsa-full.der").
QString fixture(const QString& name);
QCertificate loadCertificate(const QString& path);

// A file of make-ac-viewer-fixtures.sh ("ac-roles.der", "aa.pem").
QString acFixture(const QString& name);
// The record the main window makes of a token's attribute certificate: the certificate and its SHA-1.
std::unique_ptr<QSystemACertificate> loadAttributeRecord(const QString& path);

// ac-good-url.der, ac-expired-url.der, ac-revoked-url.der and ac-orphan-url.der made into `folder`,
// naming http://127.0.0.1:<port>/ocsp as their responder.
bool issueAttributeCertificates(const QString& folder, int port);

// The golden rows of tests/ui/certificates/golden/NAME.rows with openssl's fingerprints of
// NAME.pem in place of {sha1} and {md5}.
QString goldenRows(const QString& name);

// One line per row, depth first: children indented by two blanks, "label<TAB>value" (no tab when
// the value is empty).
QString rowsOf(const QTreeWidget* tree);

QTreeWidget* informationTree(const QDialog& dialog);
QTreeWidget* pathTree(const QDialog& dialog);
// The information tree's top-level row with that label; null when there is none.
QTreeWidgetItem* topRow(const QDialog& dialog, const QString& label);
// Column `column` of every top-level row of the certification path.
QStringList pathColumn(const QDialog& dialog, int column);

// Puts an attribute certificate of make-ac-viewer-fixtures.sh on the demo token (slot 0) through
// the token module stand-in, as another client of the module would, logged in for a private one.
// False when the module refused it.
bool putAttributeCertificateOnToken(const QByteArray& label, bool isPrivate,
                                    const QString& fixture = QStringLiteral("ac-roles.der"));

// A self-signed certificate whose validity ends at `notAfter`, made for the moment.
QCertificate certificateEndingAt(const QDateTime& notAfter, const QString& commonName = QStringLiteral("Status"));

// The message box the program showed: its kind ("Information", "Error") and its text.
struct Box
{
    QString kind;
    QString text;
};
// Answers the next message box by closing it, keeping what it said.
void recordBox(KeysteadTest::ModalDriver& driver, QList<Box>* boxes);

// A keystead installation with the viewer's switches on, the demo tokens, a private set of system
// stores and the local time zone pinned to UTC-3 (the golden rows hold local times).
class ViewerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();

    void SetUp() override;
    void TearDown() override;

    // configuration.ini with these lines added, loaded again.
    void configure(const QString& extraLines);
    // oids.ini of the installation with this text, loaded again with the configuration.
    void writeOidNames(const QString& text);
    // Puts the certificate file (PEM or DER) into the current user's "MY", "CA" or "ROOT" store.
    void putInStore(const QString& store, const QString& certificatePath) const;

    KeysteadTest::TestInstallation m_installation;
    QWidget m_parent;
    QByteArray m_savedStoreDir;
    bool m_hadStoreDir = false;
};

} // namespace viewertest

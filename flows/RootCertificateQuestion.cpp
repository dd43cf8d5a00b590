/*
 * Builds and asks the question shown before a root certificate sent by an enrolment server is
 * added to the trusted roots. text() opens the DER bytes, takes the subject's name and a
 * colon-separated hex thumbprint, and puts both into the question. ask() shows that question and
 * logs the answer.
 */
#include "flows/RootCertificateQuestion.h"

#include "crypto/QCertificate.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "ui/framework/QMessageDialog.h"

QString RootCertificateQuestion::text(const QByteArray& root)
{
    QCertificate certificate;
    QString name;
    QString thumbprint;
    // If the certificate does not open, the name and thumbprint stay empty and the question is
    // still built, with blanks where they would go.
    if (certificate.open(root, 16) == 0) {
        // The server's text: what it holds is shown as it is, never as layout, and cut when longer
        // than any CA's name.
        name = shownForeignText(certificate.subjectLabel());
        thumbprint = toColonHex(certificate.digest(1));
    }
    return tr("You are about to add a certification authority (CA) that claims to be:\n\n%1\n\nto your trusted "
              "root certificates. Whether the certificate really comes from that CA cannot be checked here: "
              "confirm it with your RA by its thumbprint.\n\nThumbprint (SHA-1): %2\n\nOnce it is added, every "
              "certificate that this CA issues is trusted. Do you want to add this certificate?")
        .arg(name, thumbprint);
}

bool RootCertificateQuestion::ask(const QByteArray& root, QWidget* window)
{
    // Only an answer of 1 counts as agreement; any other result refuses the root.
    const bool confirmed = QMessageDialog::showQuestion(text(root), window, nullptr) == 1;
    LOG_INFO << (confirmed ? "The user added the server's root certificate to the trusted roots."
                           : "The user did not add the server's root certificate to the trusted roots.");
    return confirmed;
}

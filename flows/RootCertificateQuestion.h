#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

class QWidget;

// The question before a root certificate that an enrolment server sent joins the user's trusted
// roots: the roots end every chain the program verifies, so the user sees the certificate's name
// and SHA-1 thumbprint (to check with the RA) and decides, as the system asks before a root is
// added to the user's root store.
class RootCertificateQuestion
{
    Q_DECLARE_TR_FUNCTIONS(RootCertificateQuestion)

public:
    // The question about the root (DER).
    static QString text(const QByteArray& root);
    // True when the user agreed to trust the root.
    static bool ask(const QByteArray& root, QWidget* window);
};

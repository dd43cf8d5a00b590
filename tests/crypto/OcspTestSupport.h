#pragma once

#include "common/OpenSslPtr.h"
#include "crypto/X509AC.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// Fixtures of the OCSP tests (make-ocsp-fixtures.sh) and small helpers around them.
namespace ocsptest {

struct AcDeleter
{
    void operator()(X509AC* p) const { X509AC_free(p); }
};
using X509AcPtr = std::unique_ptr<X509AC, AcDeleter>;

// A file of the build-time test CA.
QString fixture(const QString& name);
QByteArray readFile(const QString& path);
// By fixture name, or by absolute path.
X509Ptr loadCertificate(const QString& name);
EvpPkeyPtr loadKey(const QString& name);
X509AcPtr loadAttributeCertificate(const QString& path);

// Runs a command line tool to its end (bounded); its merged output.
QString run(const QString& program, const QStringList& arguments);

// Certificates naming http://127.0.0.1:<port>/ocsp as their responder, made into `folder`:
// leaf-1001-url.pem (good), leaf-1002-url.pem (revoked), ac-2001-url.der (good).
bool issueWithResponderPort(const QString& folder, int port);

} // namespace ocsptest

/*
 * Creates the attribute-certificate record with an empty certificate and attribute certificate,
 * and registers its pointer type with Qt's meta-type system.
 */
#include "crypto/QSystemACertificate.h"

namespace {

const int metaTypeId = qRegisterMetaType<QSystemACertificate*>("QSystemACertificate*");

} // namespace

QSystemACertificate::QSystemACertificate()
    : certificate(std::make_unique<QCertificate>()), attributeCertificate(std::make_unique<QACertificate>())
{
}

QSystemACertificate::~QSystemACertificate() = default;

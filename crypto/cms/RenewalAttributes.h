#pragma once

#include "crypto/asn1/pkcs6/Attributes.h"

#include <QByteArray>

namespace renewal {

// The CAdES signed attributes of a renewal term's signature, for the signer's certificate (DER or
// PEM): signingCertificateV2 (SHA-1 certHash, issuer and serial of the certificate, one policy)
// then signaturePolicyIdentifier (the policy OID, the SHA-256 digest of the policy document and its
// URL from SignaturePolicy). Either both attributes or, after any failure, none; the failure is
// logged. The renewal flow's Renewal::buildP7 forwards here.
asn1_cv::pkcs6::Attributes buildP7(const QByteArray& certificate);

} // namespace renewal

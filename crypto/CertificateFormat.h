#pragma once

// The int format argument of certificate reads and writes: 16 is one certificate (written as DER),
// any other value (32 in use) a PKCS#7 bundle when reading and PEM when writing.
enum CertificateFormat : int
{
    FormatCertificate = 16,
    FormatBundle = 32,
};

/*
 * Holds shared object identifiers in two forms. Dotted texts serve string conversion and
 * comparison; encoded contents octets, wrapped in OidOctets, are set directly as an OBJECT
 * IDENTIFIER value. Each constant is an inline constexpr variable, so every translation unit that
 * includes the header refers to the same object.
 */
#pragma once

#include "crypto/asn1/byte_buffer.h"

#include <string>

namespace asn1_cv {

// Contents octets of an encoded OBJECT IDENTIFIER (the base-128 arcs, without tag and length),
// kept with their length so that an octet 00 could never cut one short.
struct OidOctets
{
    // In this header, points at one of the static arrays below; OidOctets has no destructor and
    // never frees it.
    const unsigned char* data;
    // Taken from sizeof of an unsigned char array, so it equals the number of octets exactly.
    unsigned length;

    // Builds a byte_buffer of exactly length octets from data.
    byte_buffer ToBuffer() const { return byte_buffer(data, length); }
    // The string is built with an explicit length, so a zero octet inside is kept instead of
    // ending it.
    std::string ToString() const { return std::string(reinterpret_cast<const char*>(data), length); }
};

// The object identifiers shared by the request, CMS and CAdES builders.
namespace oid {

// Dotted texts, for StringToOid or for comparing with OidToString.

inline constexpr char idData[] = "1.2.840.113549.1.7.1";
// These texts are compared as whole strings, so an edit must keep the exact dotted form.
inline constexpr char idSignedData[] = "1.2.840.113549.1.7.2";
inline constexpr char contentType[] = "1.2.840.113549.1.9.3";
inline constexpr char messageDigest[] = "1.2.840.113549.1.9.4";
inline constexpr char idAlgNoSignature[] = "1.3.6.1.5.5.7.6.2";
inline constexpr char name[] = "2.5.4.41";
inline constexpr char surname[] = "2.5.4.4";
inline constexpr char givenName[] = "2.5.4.42";
inline constexpr char initials[] = "2.5.4.43";
inline constexpr char generationQualifier[] = "2.5.4.44";
inline constexpr char commonName[] = "2.5.4.3";
inline constexpr char localityName[] = "2.5.4.7";
inline constexpr char stateOrProvinceName[] = "2.5.4.8";
inline constexpr char organizationName[] = "2.5.4.10";
inline constexpr char organizationalUnitName[] = "2.5.4.11";
inline constexpr char title[] = "2.5.4.12";
inline constexpr char countryName[] = "2.5.4.6";
inline constexpr char serialNumber[] = "2.5.4.5";
inline constexpr char pseudonym[] = "2.5.4.65";
inline constexpr char domainComponent[] = "0.9.2342.19200300.100.1.25";
inline constexpr char emailAddress[] = "1.2.840.113549.1.9.1";
inline constexpr char userId[] = "0.9.2342.19200300.100.1.1";
inline constexpr char userPrincipalName[] = "1.3.6.1.4.1.311.20.2.3";
inline constexpr char permanentIdentifier[] = "1.3.6.1.5.5.7.8.3";

// Contents octets, used directly as the value of an OBJECT IDENTIFIER.

inline constexpr unsigned char subjectAltNameOctets[] = {0x55, 0x1D, 0x11}; // 2.5.29.17
// Named arrays give each OidOctets below a static address, which a constexpr pointer needs, and a
// sizeof for its length.
inline constexpr unsigned char rsaEncryptionOctets[] = {0x2A, 0x86, 0x48, 0x86, 0xF7,
                                                        0x0D, 0x01, 0x01, 0x01}; // 1.2.840.113549.1.1.1
inline constexpr unsigned char sha1WithRSAEncryptionOctets[] = {
    0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05}; // 1.2.840.113549.1.1.5
inline constexpr unsigned char sha224WithRSAEncryptionOctets[] = {
    0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0E}; // 1.2.840.113549.1.1.14
inline constexpr unsigned char sha256WithRSAEncryptionOctets[] = {
    0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B}; // 1.2.840.113549.1.1.11
inline constexpr unsigned char sha384WithRSAEncryptionOctets[] = {
    0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0C}; // 1.2.840.113549.1.1.12
inline constexpr unsigned char sha512WithRSAEncryptionOctets[] = {
    0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0D};                    // 1.2.840.113549.1.1.13
// Every array's trailing comment gives the dotted form of its octets; keep both in step when
// editing.
inline constexpr unsigned char sha1Octets[] = {0x2B, 0x0E, 0x03, 0x02, 0x1A}; // 1.3.14.3.2.26
inline constexpr unsigned char sha224Octets[] = {0x60, 0x86, 0x48, 0x01, 0x65,
                                                 0x03, 0x04, 0x02, 0x04}; // 2.16.840.1.101.3.4.2.4
inline constexpr unsigned char sha256Octets[] = {0x60, 0x86, 0x48, 0x01, 0x65,
                                                 0x03, 0x04, 0x02, 0x01}; // 2.16.840.1.101.3.4.2.1
inline constexpr unsigned char sha384Octets[] = {0x60, 0x86, 0x48, 0x01, 0x65,
                                                 0x03, 0x04, 0x02, 0x02}; // 2.16.840.1.101.3.4.2.2
inline constexpr unsigned char sha512Octets[] = {0x60, 0x86, 0x48, 0x01, 0x65,
                                                 0x03, 0x04, 0x02, 0x03}; // 2.16.840.1.101.3.4.2.3

// Each OidOctets pairs an array with its own sizeof, so its length follows any edit to that array.
inline constexpr OidOctets subjectAltName{subjectAltNameOctets, sizeof subjectAltNameOctets};
inline constexpr OidOctets rsaEncryption{rsaEncryptionOctets, sizeof rsaEncryptionOctets};
inline constexpr OidOctets sha1WithRSAEncryption{sha1WithRSAEncryptionOctets,
                                                 sizeof sha1WithRSAEncryptionOctets};
inline constexpr OidOctets sha224WithRSAEncryption{sha224WithRSAEncryptionOctets,
                                                   sizeof sha224WithRSAEncryptionOctets};
inline constexpr OidOctets sha256WithRSAEncryption{sha256WithRSAEncryptionOctets,
                                                   sizeof sha256WithRSAEncryptionOctets};
inline constexpr OidOctets sha384WithRSAEncryption{sha384WithRSAEncryptionOctets,
                                                   sizeof sha384WithRSAEncryptionOctets};
inline constexpr OidOctets sha512WithRSAEncryption{sha512WithRSAEncryptionOctets,
                                                   sizeof sha512WithRSAEncryptionOctets};
// Both the digest and the signature octets are exposed as OidOctets for direct use as values.
inline constexpr OidOctets sha1{sha1Octets, sizeof sha1Octets};
inline constexpr OidOctets sha224{sha224Octets, sizeof sha224Octets};
inline constexpr OidOctets sha256{sha256Octets, sizeof sha256Octets};
inline constexpr OidOctets sha384{sha384Octets, sizeof sha384Octets};
inline constexpr OidOctets sha512{sha512Octets, sizeof sha512Octets};

} // namespace oid

} // namespace asn1_cv

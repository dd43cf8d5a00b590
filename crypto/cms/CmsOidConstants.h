#pragma once

// Dotted object identifiers of the request, CMS and CAdES builders that the ASN.1 library's shared
// set does not hold.
namespace asn1_cv::oid {

inline constexpr char extensionRequest[] = "1.2.840.113549.1.9.14";
inline constexpr char otherNameIa5String[] = "2.5.5.5";
inline constexpr char signingCertificateV2[] = "1.2.840.113549.1.9.16.2.47";
inline constexpr char sigPolicyId[] = "1.2.840.113549.1.9.16.2.15";
inline constexpr char spqEtsUri[] = "1.2.840.113549.1.9.16.5.1";
// The signature policy that renewal terms are signed under.
inline constexpr char renewalSignaturePolicy[] = "2.16.76.1.7.1.1.2.1";

} // namespace asn1_cv::oid

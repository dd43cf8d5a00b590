/*
 * The constructor registers one member for each of six string types, teletex first and IA5 last.
 */
#include "crypto/asn1/RFC2459/DirectoryString.h"

namespace asn1_cv::RFC2459 {

DirectoryString::DirectoryString()
{
    component(teletexString, 1);
    component(printableString, 1);
    component(universalString, 1);
    component(utf8String, 1);
    component(bmpString, 1);
    component(ia5String, 1);
}

} // namespace asn1_cv::RFC2459

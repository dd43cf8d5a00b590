#pragma once

#include "crypto/asn1/bmpstring.h"
#include "crypto/asn1/choice.h"
#include "crypto/asn1/ia5string.h"
#include "crypto/asn1/printablestring.h"
#include "crypto/asn1/t61string.h"
#include "crypto/asn1/universalstring.h"
#include "crypto/asn1/utf8string.h"

namespace asn1_cv::RFC2459 {

// Name values outside these six string types (NumericString, VisibleString) match no alternative.
class DirectoryString : public choice
{
public:
    DirectoryString();

    t61string teletexString;
    printablestring printableString;
    universalstring universalString;
    utf8string utf8String;
    bmpstring bmpString;
    ia5string ia5String;
};

} // namespace asn1_cv::RFC2459

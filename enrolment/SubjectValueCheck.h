#pragma once

#include "enrolment/DataRequestMessage.h"

#include <QList>
#include <QString>

// Whether the values of an order can go into a certificate as the server sent them: none longer
// than the upper bound of its attribute (RFC 5280's bounds of the X.520 attributes and of the
// e-mail address), none with a character that lays out text of its own (a control, a line or
// paragraph separator, a direction embedding, override or isolate), which the confirmation shows
// escaped: it would show a name other than the one the request carries. The direction marks and the
// joiners of Arabic and Persian names are text, shown and carried as they are. The subject values, the
// alternative names and the holder's name (which labels the certificate and its keys) are checked.
class SubjectValueCheck
{
public:
    // The largest bound X.520 gives a name attribute (ub-name): the bound of the attributes that
    // have none of their own.
    static constexpr int NameUpperBound = 32768;

    // The most characters a value of the subject attribute or alternative name `type` may have
    // (the names the certificate request takes, as in "CN", "organizationalUnit", "emailAddress").
    static int upperBound(const QString& type);
    // True for a character that lays out text of its own (laysOutTextOfItsOwn).
    static bool isControl(uint codePoint);

    // The message that refuses the order for its first value that cannot be right; "" when every
    // value fits.
    static QString refusal(const QList<DataRequestMessage>& fields);
};

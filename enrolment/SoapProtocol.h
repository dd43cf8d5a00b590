#pragma once

#include <QByteArray>
#include <QString>

// What the enrolment server and the attribute-certificate service expect on the wire, shared by the
// request builders, the clients and the replies' checks.
namespace SoapProtocol {

// The sentence every enrolment request carries in its `statement` element and every reply of the
// enrolment server repeats; a reply without it is refused. It is a handshake between client and
// server, not an authentication: the server is trusted through its TLS certificate alone.
inline const QString ApprovalStatement = QStringLiteral("This message comes from approved keystead enrolment software");

inline const QByteArray EnvelopeNamespace = QByteArrayLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QByteArray ContentType = QByteArrayLiteral("text/xml;charset=UTF-8");
// Bare, unquoted, the same for every action of both services.
inline const QByteArray SoapAction = QByteArrayLiteral("CorvaneMLRequestMessage");

} // namespace SoapProtocol

// Which request a client carries, and so which reply parser runs.
enum ServerMessageKind : int
{
    GetRequestDataKind = 1,
    ImportPKCS10Kind = 2,
    ValidateTokenKind = 3,
    AssociateKeyPairKind = 4,
    ObterCertsAttrKind = 5,
    DefinePasswordAndEmailKind = 6,
    ValidateSignatureTermKind = 7,
};

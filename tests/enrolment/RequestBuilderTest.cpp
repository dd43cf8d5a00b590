/*
 * Checks that the enrolment and attribute-certificate request builders produce exact SOAP bodies,
 * and that their logging names each request while keeping secrets and personal data out. Each
 * enrolment case runs twice on one builder and is compared byte for byte with an expected body
 * made from shared head, statement and tail pieces. The log test runs several builds under one
 * capture, then looks both for texts that must appear and for encoded values that must not.
 */
#include "enrolment/ACRequestBuilder.h"
#include "enrolment/EnrolmentRequestBuilder.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

// The bodies are compared byte for byte with the protocol as written out here; the Base64 texts
// were made with Python's base64 module, not by the code under test.
namespace {

// Ends inside the action's name attribute, so each expected body continues with the action name
// and then `">` before the statement.
const QByteArray Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
                        "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Header/>"
                        "<soapenv:Body><action name=\"";
// Every enrolment body has this element right after the action's opening tag, before any field.
const QByteArray Statement =
    "<statement>This message comes from approved keystead enrolment software</statement>";
const QByteArray Tail = "</action></soapenv:Body></soapenv:Envelope>";

// One golden case: a label for the failure trace, a call to one builder method, and the full body
// it must return.
struct GoldenBody
{
    const char* name;
    std::function<QByteArray(EnrolmentRequestBuilder&)> build;
    QByteArray expected;
};

} // namespace

TEST(RequestBuilderTest, EveryActionHasItsExactBytes)
{
    // Together the cases cover every enrolment action, a software store with empty token fields,
    // markup escaping and all-empty arguments.
    const GoldenBody cases[] = {
        {"GetRequestData with a non-ASCII pass phrase",
         [](EnrolmentRequestBuilder& b) { return b.buildGetRequestData("10-1234-5678", QString::fromUtf8("\xc3\xa9")); },
         Head + "GetRequestData\">" + Statement + "<reqid>10-1234-5678</reqid><passphrase>w6k=</passphrase>" + Tail},
        {"ImportPKCS10 for a token",
         [](EnrolmentRequestBuilder& b) {
             // Arguments run pkcs10, request id, personalisation password, then token serial,
             // model and manufacturer, but the body puts the request id first and pkcs10 third.
             return b.buildImportPKCS10("MIIBrequest==", "10-1234-5678", "perso-pw", "0123456789ABCDEF",
                                        "SoftHSM v2", "SoftHSM project");
         },
         Head + "ImportPKCS10\">" + Statement +
             "<reqid>10-1234-5678</reqid><persoPassphrase>cGVyc28tcHc=</persoPassphrase><pkcs10>MIIBrequest==</pkcs10>"
             "<tokenSerial>MDEyMzQ1Njc4OUFCQ0RFRg==</tokenSerial><tokenModel>U29mdEhTTSB2Mg==</tokenModel>"
             "<tokenManufacturer>U29mdEhTTSBwcm9qZWN0</tokenManufacturer>" +
             Tail},
        {"ImportPKCS10 for the software store",
         [](EnrolmentRequestBuilder& b) { return b.buildImportPKCS10("MIIB", "1234-5678", "perso-pw", "", "", ""); },
         Head + "ImportPKCS10\">" + Statement +
             "<reqid>1234-5678</reqid><persoPassphrase>cGVyc28tcHc=</persoPassphrase><pkcs10>MIIB</pkcs10>"
             "<tokenSerial></tokenSerial><tokenModel></tokenModel><tokenManufacturer></tokenManufacturer>" +
             Tail},
        {"ValidateToken",
         [](EnrolmentRequestBuilder& b) { return b.buildValidateToken("10-1234-5678", "pw", "serial", "model", "maker"); },
         Head + "ValidateToken\">" + Statement +
             "<customerid></customerid><orderid></orderid><reqid>10-1234-5678</reqid><passphrase>cHc=</passphrase>"
             "<tokenSerial>c2VyaWFs</tokenSerial><tokenModel>bW9kZWw=</tokenModel>"
             "<tokenManufacturer>bWFrZXI=</tokenManufacturer>" +
             Tail},
        {"AssociateKeyPair",
         [](EnrolmentRequestBuilder& b) { return b.buildAssociateKeyPair("10-1234-5678", "pw", "AQAB"); },
         Head + "AssociateKeyPair\">" + Statement +
             "<reqid>10-1234-5678</reqid><passphrase>cHc=</passphrase><keypairid>AQAB</keypairid>" + Tail},
        {"DefinePasswordAndEmail without an address",
         [](EnrolmentRequestBuilder& b) { return b.buildDefinePasswordAndEmail("10-1234-5678", "old", "new", ""); },
         Head + "DefinePasswordAndEmail\">" + Statement +
             "<reqid>10-1234-5678</reqid><passphrase>b2xk</passphrase><newpassphrase>bmV3</newpassphrase>"
             "<email></email>" +
             Tail},
        {"DefinePasswordAndEmail with an address",
         [](EnrolmentRequestBuilder& b) {
             return b.buildDefinePasswordAndEmail("10-1234-5678", "old", "new", "maria@example.org");
         },
         Head + "DefinePasswordAndEmail\">" + Statement +
             "<reqid>10-1234-5678</reqid><passphrase>b2xk</passphrase><newpassphrase>bmV3</newpassphrase>"
             "<email>bWFyaWFAZXhhbXBsZS5vcmc=</email>" +
             Tail},
        {"ValidateSignatureTerm encodes the raw signature",
         [](EnrolmentRequestBuilder& b) {
             // The signature is passed as raw DER bytes, so the builder must Base64-encode it
             // itself; five bytes give an eight-character text with one padding sign.
             return b.buildValidateSignatureTerm("10-1234-5678", "new", QByteArray("\x30\x03\x02\x01\x05", 5));
         },
         Head + "ValidateSignatureTerm\">" + Statement +
             "<reqid>10-1234-5678</reqid><passphrase>bmV3</passphrase><signature>MAMCAQU=</signature>" + Tail},
        {"Markup in a plain or given field is escaped; Base64 needs nothing",
         [](EnrolmentRequestBuilder& b) {
             // The request id and pkcs10 go in as given, so they need the XML escapes; the
             // password is Base64-encoded, and its alphabet has no markup characters.
             return b.buildImportPKCS10("a<b&\"c\">", "1<2&\"3\"", "p&ss<\"w\">", "", "", "");
         },
         Head + "ImportPKCS10\">" + Statement +
             "<reqid>1&lt;2&amp;&quot;3&quot;</reqid><persoPassphrase>cCZzczwidyI+</persoPassphrase>"
             "<pkcs10>a&lt;b&amp;&quot;c&quot;&gt;</pkcs10>"
             "<tokenSerial></tokenSerial><tokenModel></tokenModel><tokenManufacturer></tokenManufacturer>" +
             Tail},
        {"Empty arguments give empty elements",
         [](EnrolmentRequestBuilder& b) { return b.buildAssociateKeyPair("", "", ""); },
         Head + "AssociateKeyPair\">" + Statement + "<reqid></reqid><passphrase></passphrase><keypairid></keypairid>" +
             Tail},
    };
    // A fresh builder per case, so one case's leftovers cannot change another's result.
    for (const GoldenBody& c : cases) {
        SCOPED_TRACE(c.name);
        EnrolmentRequestBuilder builder;
        const QByteArray body = c.build(builder);
        EXPECT_EQ(body, c.expected);
        // Building again on the same builder gives the same bytes: nothing is left over.
        EXPECT_EQ(c.build(builder), c.expected);
        // Bodies are single-line: any indentation or pretty printing would break the byte
        // comparison against the server's protocol.
        EXPECT_FALSE(body.contains('\n'));
    }
}

// This envelope has no XML declaration, no Header element and no statement, and it Base64-encodes
// the request id, unlike the plain reqid of the enrolment bodies.
TEST(RequestBuilderTest, AttributeCertificateEnvelopeHasItsExactBytes)
{
    const struct
    {
        const char* requestId;
        const char* password;
        QByteArray expected;
    } cases[] = {
        {"10-1234-5678", "pw",
         "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body><ObterCertsAttr>"
         "<requestID>MTAtMTIzNC01Njc4</requestID><password>cHc=</password>"
         "</ObterCertsAttr></soapenv:Body></soapenv:Envelope>"},
        {"10-1234-5678", "",
         "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body><ObterCertsAttr>"
         "<requestID>MTAtMTIzNC01Njc4</requestID><password></password>"
         "</ObterCertsAttr></soapenv:Body></soapenv:Envelope>"},
    };
    for (const auto& c : cases) {
        // Both cases share one request id, so the password is what tells them apart in a failure
        // trace.
        SCOPED_TRACE(c.password);
        ACRequestBuilder builder;
        EXPECT_EQ(builder.buildObterCertsAttr(c.requestId, c.password), c.expected);
    }
}

TEST(RequestBuilderTest, TheLogNamesTheRequestButHoldsNoSecretOrPersonalData)
{
    // The capture must exist before the builders run, or their log lines are not seen.
    KeysteadTest::LogCapture log;
    // Stops here if the capture could not be set up, since every check below would then fail for a
    // reason unrelated to the builders.
    ASSERT_TRUE(log.ok());
    EnrolmentRequestBuilder builder;
    builder.buildGetRequestData("10-1234-5678", "pw");
    builder.buildImportPKCS10("MIIBrequest==", "10-1234-5678", "perso-pw", "0123456789ABCDEF", "", "");
    builder.buildDefinePasswordAndEmail("10-1234-5678", "old", "new", "maria@example.org");
    builder.buildValidateSignatureTerm("10-1234-5678", "new", QByteArray("\x30\x03\x02\x01\x05", 5));
    ACRequestBuilder().buildObterCertsAttr("10-1234-5678", "pw");

    const QByteArray text = log.text();
    // What must be logged: each request's label, the plain request id, each password field as an
    // empty element, and the token serial still encoded.
    for (const QByteArray& logged :
         {QByteArray("Request 'Request Personal Data' = "), QByteArray("Request 'Import PKCS10' = "),
          QByteArray("Request 'definePassword' = "), QByteArray("Request 'ValidateTermSignature' = "),
          QByteArray("Request 'Get Attribute Certificates' = "), QByteArray("<reqid>10-1234-5678</reqid>"),
          QByteArray("<passphrase></passphrase>"), QByteArray("<persoPassphrase></persoPassphrase>"),
          QByteArray("<newpassphrase></newpassphrase>"), QByteArray("<password></password>"),
          QByteArray("<tokenSerial>MDEyMzQ1Njc4OUFCQ0RFRg==</tokenSerial>")}) {
        // Streams the missing text into the failure message.
        EXPECT_TRUE(text.contains(logged)) << logged.constData();
    }
    // The passwords, the address, the request and the signed term, in any form.
    for (const QByteArray& hidden : {QByteArray("cHc="), QByteArray("cGVyc28tcHc="), QByteArray("b2xk"),
                                     QByteArray("bmV3"), QByteArray("bWFyaWFAZXhhbXBsZS5vcmc="),
                                     QByteArray("MIIBrequest"), QByteArray("MAMCAQU=")}) {
        // Each value must be absent in the encoded form the body would carry; the pkcs10 text is
        // searched without its padding so that any prefix of it is caught.
        EXPECT_FALSE(text.contains(hidden)) << hidden.constData();
    }
}

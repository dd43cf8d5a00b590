#include "enrolment/ACNetworkManager.h"
#include "enrolment/NetworkManager.h"
#include "enrolment/SoapProtocol.h"
#include "tests/enrolment/ClientSignals.h"
#include "tests/support/ReplyInjector.h"

#include <gtest/gtest.h>

// Recorded reply bodies handed to the clients as if they came from the server. Base64 texts were
// made with Python's base64 module.
using KeysteadTest::ReplyInjector;

namespace {

const QByteArray Statement = "<statement>" + SoapProtocol::ApprovalStatement.toLatin1() + "</statement>";

// The envelope of the enrolment server's answers around a payload.
QByteArray reply(const QByteArray& payload, const QByteArray& statement = Statement)
{
    return "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body><r>" +
           statement + payload + "</r></soapenv:Body></soapenv:Envelope>";
}

const QString PasswordMessage =
    "The personalization password is not correct. Please, contact your RA to more informations.";
const QString Unrecognised = "Unknown error. Reply isn't recognized.";
const QString NotValid = "The issuer of the response is not valid.";

struct Case
{
    const char* name;
    int kind;
    QByteArray body;
    QStringList expected;
};

QStringList run(int kind, const QByteArray& body)
{
    ReplyInjector<NetworkManager> client(QByteArray(), kind, "10-1234-5678", "https://localhost/enrol", nullptr);
    ClientSignals seen(&client);
    client.deliver(body);
    return seen.events;
}

// Personal data of a GetRequestData answer, after exactly the two result signals.
PersonalData personalDataOf(const QByteArray& payload, QString* dataToSign = nullptr)
{
    ReplyInjector<NetworkManager> client(QByteArray(), GetRequestDataKind, "10-1234-5678", "https://x/", nullptr);
    ClientSignals seen(&client);
    client.deliver(reply(payload));
    EXPECT_EQ(seen.events.size(), 2) << qPrintable(seen.events.join(" | "));
    EXPECT_TRUE(seen.events.value(0).startsWith("dataToSign: "));
    EXPECT_EQ(seen.events.value(1), "personalDataReceived");
    if (dataToSign) {
        *dataToSign = seen.events.value(0).mid(QStringLiteral("dataToSign: ").size());
    }
    return client.personalData();
}

} // namespace

TEST(ReplyParsersTest, ResultCodesOfEveryReplyKind)
{
    const QByteArray errorElement = "<code>ERR00023</code><error><c>ERR00023</c><m>Wrong password 00023</m></error>";
    const Case cases[] = {
        // The statement: exactly one, exact letter case; nothing is parsed otherwise.
        {"an empty body is no approval", DefinePasswordAndEmailKind, "", {"replyError: " + NotValid}},
        {"a statement in other letter case", ValidateTokenKind,
         reply("", "<statement>" + SoapProtocol::ApprovalStatement.toUpper().toLatin1() + "</statement>"),
         {"replyError: " + NotValid}},
        {"two statements", ValidateTokenKind, reply(Statement), {"replyError: " + NotValid}},
        {"no statement", GetRequestDataKind, reply("", ""), {"replyError: " + NotValid}},
        {"not XML", ValidateTokenKind, "Service Unavailable", {"replyError: " + NotValid}},

        {"ValidateToken accepted", ValidateTokenKind, reply(""), {"tokenInfoReceived: true: "}},
        {"ValidateToken refused", ValidateTokenKind, reply("<code>ERR00020</code>"),
         {"tokenInfoReceived: false: The token inserted in reader was not registered to receive the certificate.\n"
          "Error code ERR00020."}},
        {"AssociateKeyPair accepted", AssociateKeyPairKind, reply(""), {"replyModulusKey: true: "}},
        {"AssociateKeyPair refused", AssociateKeyPairKind, reply(errorElement),
         {"replyModulusKey: false: " + PasswordMessage + "\nError code ERR00023: Wrong password 00023"}},
        {"an error element of one child ends in a colon and a blank", AssociateKeyPairKind,
         reply("<code>ERR00023</code><error><c>ERR00023</c></error>"),
         {"replyModulusKey: false: Unknown error.\nError code ERR00023: "}},
        {"a code without an error element", AssociateKeyPairKind, reply("<code>ERR00023</code>"),
         {"replyModulusKey: false: " + Unrecognised}},
        {"ValidateSignatureTerm accepted", ValidateSignatureTermKind, reply(""), {"replyValidateTerm: true: "}},
        {"ValidateSignatureTerm refused", ValidateSignatureTermKind,
         reply("<code>ERR00187</code><error><c>ERR00187</c><m>Other signer 00187</m></error>"),
         {"replyValidateTerm: false: The signature does not match with the certificate you are trying to renew. "
          "Please, contact your RA to more informations.\nError code ERR00187: Other signer 00187"}},
        {"DefinePasswordAndEmail accepted", DefinePasswordAndEmailKind, reply(""), {"definePassAndEmailReceived"}},
        {"DefinePasswordAndEmail refused", DefinePasswordAndEmailKind,
         reply("<code>ERR00006</code><message>Not found</message>"),
         {"replyError: The certificate requested was not found. Please, contact your RA to more informations.\n"
          "Error code ERR00006."}},
        {"GetRequestData refused", GetRequestDataKind, reply("<code>ERR00023</code>"),
         {"replyError: " + PasswordMessage + "\nError code ERR00023."}},
        {"a code the table does not know", ImportPKCS10Kind, reply("<code>00007</code><code>second</code>"),
         {"replyError: Unknown error.\nError code 00007."}},
        {"a code shorter than five characters", ImportPKCS10Kind, reply("<code>23</code>"),
         {"replyError: Unknown error.\nError code 23."}},

        // A SOAP fault is reported once, with its own text, by every kind.
        {"a fault with its text", GetRequestDataKind,
         reply("<env:Fault xmlns:env=\"urn:e\"><faultstring>Maintenance</faultstring>"
               "<detail><st:messages xmlns:st=\"urn:t\">x</st:messages></detail></env:Fault>"),
         {"replyError: The server is not communicating. Maintenance"}},
        {"a fault with a code as well", GetRequestDataKind,
         reply("<env:Fault xmlns:env=\"urn:e\"><faultstring>Maintenance</faultstring></env:Fault><code>ERR00023</code>"),
         {"replyError: The server is not communicating. Maintenance"}},
        {"a fault without text", ImportPKCS10Kind, reply("<env:Fault xmlns:env=\"urn:e\"/>"),
         {"replyError: Please try again. If the error persists, contact your RA."}},
        // Whatever prefix the server gives the envelope, a fault never passes for a success.
        {"a soapenv fault to ValidateToken", ValidateTokenKind,
         reply("<soapenv:Fault><faultstring>Down</faultstring></soapenv:Fault>"),
         {"replyError: The server is not communicating. Down"}},
        {"an unprefixed fault to AssociateKeyPair", AssociateKeyPairKind, reply("<Fault/>"),
         {"replyError: Please try again. If the error persists, contact your RA."}},
        {"a soapenv fault to DefinePasswordAndEmail", DefinePasswordAndEmailKind,
         reply("<soapenv:Fault><faultstring>Down</faultstring></soapenv:Fault>"),
         {"replyError: The server is not communicating. Down"}},
        {"a soapenv fault to ValidateSignatureTerm", ValidateSignatureTermKind,
         reply("<soapenv:Fault><faultstring>Down</faultstring></soapenv:Fault>"),
         {"replyError: The server is not communicating. Down"}},

        {"a chain without certificates", ImportPKCS10Kind, reply("<certificateChain/>"),
         {"replyError: No certificates were received. Please try again. If the error persists, contact your RA."}},
        {"no chain at all", ImportPKCS10Kind, reply(""),
         {"replyError: No certificates were received. Please try again. If the error persists, contact your RA."}},
        {"a kind without a parser", ObterCertsAttrKind, reply(""), {"replyError: " + Unrecognised}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.kind, c.body), c.expected);
    }
}

TEST(ReplyParsersTest, IssuedChainFillsTheListsByTypeInAnyLetterCaseAndOrder)
{
    const struct
    {
        const char* name;
        QByteArray chain;
        QList<QByteArray> my;
        QList<QByteArray> ca;
        QList<QByteArray> root;
    } cases[] = {
        {"end user first; a CRL and an untyped entry are passed over",
         "<certificateChain>\n<c type=\"ENDUSER\">TUlJ</c><c type=\"caCert\">Q0E=</c>"
         "<c type=\"RootCACert\">Uk9PVA==</c><c type=\"crl\">Q1JM</c><c>Tk9ORQ==</c>\n</certificateChain>",
         {"TUlJ"}, {"Q0E="}, {"Uk9PVA=="}},
        {"root first, two intermediates in their order",
         "<certificateChain><x type=\"rootcacert\">Uk9PVA==</x><x type=\"CACERT\">Q0Ex</x>"
         "<x type=\"caCert\">Q0Ey</x><x type=\"endUser\">TUlJ</x></certificateChain>",
         {"TUlJ"}, {"Q0Ex", "Q0Ey"}, {"Uk9PVA=="}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyInjector<NetworkManager> client(QByteArray(), ImportPKCS10Kind, "10-1234-5678", "https://x/", nullptr);
        ClientSignals seen(&client);
        client.deliver(reply(c.chain));
        EXPECT_EQ(seen.events, QStringList{"certificateReceived"});
        // The Base64 texts as sent: the consumers decode them.
        const CertificateChain chain = client.certificateChain();
        EXPECT_EQ(chain.getCertsMY_List(), c.my);
        EXPECT_EQ(chain.getCertsCA_List(), c.ca);
        EXPECT_EQ(chain.getCertsROOT_List(), c.root);
    }
}

TEST(ReplyParsersTest, PersonalDataCarriesAttributesOverAndDecodesEachGroup)
{
    QString dataToSign;
    const PersonalData data = personalDataOf(
        "<certificate>"
        "<cn title=\"Name\" name=\"CN\" type=\"CN\" encoding=\"UTF8String\" hidden=\"false\">Sm9zw6k=</cn>"
        "<mail name=\"email\" type=\"emailAddress\">bUB4</mail>"
        "<empty name=\"skipped\"/>"
        "<nested name=\"nested\"><inner>SW5uZXI=</inner></nested>"
        "<cut name=\"cut\">YWJjAGRlZg==</cut>"
        "</certificate>"
        "<noncertificate>"
        "<ks title=\"Store\" name=\"ncaKeystore\" hidden=\"true\">SFdfS0VZU1RPUkU=</ks>"
        "<latin name=\"latin\">w6k=</latin>"
        "<cut name=\"cut2\">YWJjAGRlZg==</cut>"
        "</noncertificate>"
        "<sans><dns name=\"dns\" type=\"dNSName\" encoding=\"IA5String\">YS5leGFtcGxl</dns></sans>"
        "<ous><ou name=\"OU\" hidden=\"false\">w6k=</ou></ous>",
        &dataToSign);
    EXPECT_EQ(data.getOrderId(), "10-1234-5678");
    EXPECT_EQ(dataToSign, "");

    const struct
    {
        const char* tag;
        const char* title;
        const char* name;
        const char* type;
        const char* encoding;
        bool hidden;
        QString value;
        bool inCertificate;
        bool isSan;
    } expected[] = {
        {"cn", "Name", "CN", "CN", "UTF8String", false, QString::fromUtf8("Jos\xc3\xa9"), true, false},
        // Title and encoding carry over from the field before.
        {"mail", "Name", "email", "emailAddress", "UTF8String", false, "m@x", true, false},
        {"nested", "Name", "nested", "emailAddress", "UTF8String", false, "Inner", true, false},
        // A zero byte ends the value.
        {"cut", "Name", "cut", "emailAddress", "UTF8String", false, "abc", true, false},
        {"ks", "Store", "ncaKeystore", "emailAddress", "UTF8String", true, "HW_KEYSTORE", false, false},
        // Latin-1 in this group: the two bytes of an e-acute are two letters.
        {"latin", "Store", "latin", "emailAddress", "UTF8String", true, QString::fromUtf8("\xc3\x83\xc2\xa9"), false,
         false},
        {"cut", "Store", "cut2", "emailAddress", "UTF8String", true, "abc", false, false},
        // Groups are read in the order certificate, noncertificate, docToSign, ous, sans; "hidden"
        // carries over across groups too.
        {"ou", "Store", "OU", "emailAddress", "UTF8String", false, QString::fromUtf8("\xc3\xa9"), true, false},
        {"dns", "Store", "dns", "dNSName", "IA5String", false, "a.example", true, true},
    };
    const QList<DataRequestMessage> fields = data.getFields();
    ASSERT_EQ(fields.size(), int(std::size(expected)));
    for (int i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(i);
        const DataRequestMessage& field = fields.at(i);
        EXPECT_EQ(field.getTag(), expected[i].tag);
        EXPECT_EQ(field.getTitle(), expected[i].title);
        EXPECT_EQ(field.getName(), expected[i].name);
        EXPECT_EQ(field.getType(), expected[i].type);
        EXPECT_EQ(field.getEncoding(), expected[i].encoding);
        EXPECT_EQ(field.isHidden(), expected[i].hidden);
        EXPECT_EQ(field.getValue(), expected[i].value);
        EXPECT_EQ(field.getInCertificate(), expected[i].inCertificate);
        EXPECT_EQ(field.getIsSan(), expected[i].isSan);
        EXPECT_FALSE(field.getIsDocToSign());
    }
    EXPECT_EQ(data.valueOf("cn"), QString::fromUtf8("Jos\xc3\xa9"));
    EXPECT_EQ(data.valueOf("NCAKEYSTORE"), "HW_KEYSTORE");
    EXPECT_EQ(data.valueOf("missing"), "");
}

TEST(ReplyParsersTest, DocumentToSignIsReadOnceAndHandedOnAsSent)
{
    const QByteArray outer = "PHRlcm0gbmFtZT0idGVybSIgdGl0bGU9IlRlcm0iPlZHVjRkQT09PC90ZXJtPjxkYXRlIG5hbWU9ImRhdGUiPjIwMj"
                             "Y8L2RhdGU+";
    QString dataToSign;
    const PersonalData data = personalDataOf("<docToSign>" + outer + "</docToSign>", &dataToSign);
    EXPECT_EQ(dataToSign, QString::fromLatin1(outer));
    const QList<DataRequestMessage> fields = data.getFields();
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields.at(0).getTag(), "term");
    EXPECT_EQ(fields.at(0).getTitle(), "Term");
    // Not decoded a second time.
    EXPECT_EQ(fields.at(0).getValue(), "VGV4dA==");
    EXPECT_TRUE(fields.at(0).getIsDocToSign());
    EXPECT_FALSE(fields.at(0).getInCertificate());
    EXPECT_EQ(fields.at(1).getName(), "date");
    // Each row of the term the user signs has its own title, or none: nothing carries over into it.
    EXPECT_EQ(fields.at(1).getTitle(), "");
    EXPECT_EQ(fields.at(1).getValue(), "2026");
}

// The rows of the term take none of the attributes of the fields before them: a hidden field of the
// order does not hide the term the user signs, nor lend it its title.
TEST(ReplyParsersTest, TermRowsTakeNothingFromTheFieldsBefore)
{
    const QByteArray term = QByteArray("<name>Maria</name><term title=\"Term\">Renew</term><date>2026</date>").toBase64();
    const PersonalData data = personalDataOf("<noncertificate><ks title=\"Store\" name=\"ncaKeystore\" type=\"text\" "
                                             "encoding=\"UTF8String\" hidden=\"true\">SFdfS0VZU1RPUkU=</ks>"
                                             "</noncertificate><docToSign>" +
                                             term + "</docToSign><ous><ou name=\"OU\">w6k=</ou></ous>");
    const QList<DataRequestMessage> fields = data.getFields();
    ASSERT_EQ(fields.size(), 5);
    const struct
    {
        const char* tag;
        const char* title;
        bool hidden;
    } expected[] = {{"ks", "Store", true}, {"name", "", false}, {"term", "Term", false}, {"date", "", false},
                    // The groups after the term go on from the field before it.
                    {"ou", "Store", true}};
    for (int i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fields.at(i).getTag(), expected[i].tag);
        EXPECT_EQ(fields.at(i).getTitle(), expected[i].title);
        EXPECT_EQ(fields.at(i).isHidden(), expected[i].hidden);
    }
    EXPECT_EQ(fields.at(1).getName(), "");
    EXPECT_EQ(fields.at(1).getType(), "");
}

// An order field given twice is read only when both say the same: two values cannot be read either
// way. Subject and alternative-name fields may repeat.
TEST(ReplyParsersTest, AnOrderFieldGivenTwiceIsReadOnlyWhenBothSayTheSame)
{
    EXPECT_EQ(run(GetRequestDataKind,
                  reply("<noncertificate><a name=\"certType\">QTM=</a><b name=\"CERTTYPE\">QTE=</b></noncertificate>")),
              QStringList{"replyError: " + Unrecognised});
    const PersonalData data = personalDataOf(
        "<noncertificate><a name=\"certType\">QTM=</a><b name=\"CERTTYPE\">QTM=</b></noncertificate>"
        "<ous><c name=\"OU\">T25l</c><d name=\"OU\">VHdv</d></ous>"
        "<sans><e name=\"email\">YUBiLmM=</e><f name=\"email\">ZEBlLmY=</f></sans>");
    EXPECT_EQ(data.valueOf("certtype"), "A3");
    EXPECT_EQ(data.getFields().size(), 6);
    EXPECT_TRUE(personalDataOf("").getFields().isEmpty());
}

TEST(ReplyParsersTest, AttributeCertificateServiceReplies)
{
    const auto service = [](const QByteArray& payload) {
        return "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>" + payload +
               "</soapenv:Body></soapenv:Envelope>";
    };
    const QString none = "replyError: No Attribute Certificates to synchronize.";
    const struct
    {
        const char* name;
        QByteArray body;
        QStringList expected;
    } cases[] = {
        {"wrong password", service("<r><code>00002</code></r>"), {"replyError: Password is wrong.\nError code 00002"}},
        {"a longer code is looked up by its last five characters", service("<r><code>XYZ00001</code></r>"),
         {"replyError: RequestID not found.\nError code XYZ00001"}},
        {"a code the table does not know", service("<r><code>00099</code></r>"),
         {"replyError: Unknown error.\nError code 00099"}},
        {"an empty body", "", {"replyError: Unknown error. Reply isn't recognized."}},
        {"a fault without a code", service("<env:Fault xmlns:env=\"urn:e\"><faultstring>x</faultstring></env:Fault>"),
         {"replyError: Unknown error. Reply isn't recognized."}},
        {"an empty list", service("<obterCertsAttr/>"), {none}},
        {"a list of text only", service("<obterCertsAttr>  text  </obterCertsAttr>"), {none}},
        {"plain text", "Nothing here", {none}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyInjector<ACNetworkManager> client(QByteArray(), ObterCertsAttrKind, "https://x/", nullptr);
        ClientSignals seen(&client);
        client.deliver(c.body);
        EXPECT_EQ(seen.events, c.expected);
        EXPECT_TRUE(client.certificateChain().getCertsMY_List().isEmpty());
    }

    ReplyInjector<ACNetworkManager> client(QByteArray(), ObterCertsAttrKind, "https://x/", nullptr);
    ClientSignals seen(&client);
    // Text between the certificates is no certificate.
    client.deliver(service("<obterCertsAttr><a>QUMx</a> <a>QUMy</a>\n<a>QUMz</a></obterCertsAttr>"));
    EXPECT_EQ(seen.events, QStringList{"success"});
    const CertificateChain chain = client.certificateChain();
    EXPECT_EQ(chain.getCertsMY_List(), (QList<QByteArray>{"QUMx", "QUMy", "QUMz"}));
    EXPECT_TRUE(chain.getCertsCA_List().isEmpty());
    EXPECT_TRUE(chain.getCertsROOT_List().isEmpty());
}

#include "enrolment/ACNetworkManager.h"
#include "enrolment/NetworkManager.h"
#include "enrolment/SoapProtocol.h"
#include "enrolment/SoapReply.h"
#include "foundation/TextHelpers.h"
#include "tests/enrolment/ClientSignals.h"
#include "tests/support/ReplyInjector.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>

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
        // The statement: exactly one, exact letter case; nothing is parsed otherwise. A body that is
        // no XML document at all is no answer of the server's, and says so.
        {"an empty body is no answer", DefinePasswordAndEmailKind, "", {"replyError: " + Unrecognised}},
        {"a statement in other letter case", ValidateTokenKind,
         reply("", "<statement>" + SoapProtocol::ApprovalStatement.toUpper().toLatin1() + "</statement>"),
         {"replyError: " + NotValid}},
        {"two statements", ValidateTokenKind, reply(Statement), {"replyError: " + NotValid}},
        {"no statement", GetRequestDataKind, reply("", ""), {"replyError: " + NotValid}},
        {"not XML", ValidateTokenKind, "Service Unavailable", {"replyError: " + Unrecognised}},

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
// order does not hide the term the user signs, nor lend it its title. The groups after the term go
// on from all the rows before them, the term's included.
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
    } expected[] = {{"ks", "Store", true},
                    {"name", "", false},
                    {"term", "Term", false},
                    {"date", "", false},
                    // The term's title, which its last row took over, and the hidden mark of the
                    // order's field, which no row of the term changed.
                    {"ou", "Term", true}};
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

// Only two order rows that each name one of the order values the flows read in their own attribute,
// with two values, refuse the order. A row without a name of its own takes the name of the row
// before it and is read first-wins, as any repeated name is.
TEST(ReplyParsersTest, OnlyTwoRowsNamingOneReadOrderValueWithTwoValuesRefuseTheOrder)
{
    // "HW_KEYSTORE", "SW_KEYSTORE", "+351 210 000 000", "+351 910 000 000", "Lisboa", "Porto".
    const QByteArray hw = "SFdfS0VZU1RPUkU=";
    const QByteArray sw = "U1dfS0VZU1RPUkU=";
    const QByteArray phone1 = "KzM1MSAyMTAgMDAwIDAwMA==";
    const QByteArray phone2 = "KzM1MSA5MTAgMDAwIDAwMA==";
    const QByteArray keyStore =
        "<ks title=\"Key store\" name=\"ncaKeystore\" hidden=\"true\">" + hw + "</ks>";
    const struct
    {
        const char* name;
        QByteArray payload;
        bool refused;
        int fields;
    } cases[] = {
        {"nameless display rows after a named key store",
         "<noncertificate>" + keyStore + "<p title=\"Phone\" hidden=\"false\">" + phone1 + "</p><p>" +
             phone2 + "</p></noncertificate>",
         false, 3},
        {"two phone rows with two numbers",
         "<noncertificate><p title=\"Phone\" name=\"phone\">" + phone1 + "</p><p name=\"phone\">" + phone2 +
             "</p>" + keyStore + "</noncertificate>",
         false, 3},
        {"repeated display rows",
         "<noncertificate>" + keyStore +
             "<a title=\"Office\" name=\"office\">TGlzYm9h</a><a title=\"Office\" "
             "name=\"office\">UG9ydG8=</a>"
             "<a title=\"Office\" name=\"office\">TGlzYm9h</a></noncertificate>",
         false, 4},
        {"a nameless row after the key store names it with another value in the next group",
         "<noncertificate>" + keyStore + "</noncertificate><ous><ou>" + sw + "</ou></ous>", false, 2},
        {"the same key store twice", "<noncertificate>" + keyStore + keyStore + "</noncertificate>", false,
         2},
        {"two explicit key stores",
         "<noncertificate>" + keyStore + "<k name=\"NCAKEYSTORE\">" + sw + "</k></noncertificate>", true, 0},
        {"two explicit key stores with a nameless row between",
         "<noncertificate>" + keyStore + "<p>" + phone1 + "</p><k name=\"ncaKeystore\">" + sw +
             "</k></noncertificate>",
         true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList events = run(GetRequestDataKind, reply(c.payload));
        if (c.refused) {
            EXPECT_EQ(events, QStringList{"replyError: " + Unrecognised});
            continue;
        }
        ASSERT_EQ(events.size(), 2) << qPrintable(events.join(" | "));
        const PersonalData data = personalDataOf(c.payload);
        EXPECT_EQ(data.getFields().size(), c.fields);
        // The first row of the name is the one read.
        EXPECT_EQ(data.valueOf("ncaKeystore"), "HW_KEYSTORE");
    }
    const PersonalData phones = personalDataOf("<noncertificate><p title=\"Phone\" name=\"phone\">" + phone1 +
                                               "</p><p>" + phone2 + "</p></noncertificate>");
    EXPECT_EQ(phones.valueOf("phone"), "+351 210 000 000");

    // Each order value the flows read refuses two values of its own rows; the same value twice is
    // one value.
    for (const char* name : {"CN", "email", "certType", "ncaKeystore", "ncaProductionstatus", "ncaKeySize",
                             "ncaIsRenewal", "ncaKeyPairId"}) {
        SCOPED_TRACE(name);
        const QByteArray row = QByteArray("<r name=\"") + name + "\">";
        EXPECT_EQ(run(GetRequestDataKind,
                      reply("<noncertificate>" + row + "MQ==</r>" + row + "Mg==</r></noncertificate>")),
                  QStringList{"replyError: " + Unrecognised});
        EXPECT_EQ(personalDataOf("<noncertificate>" + row + "MQ==</r>" + row + "MQ==</r></noncertificate>")
                      .valueOf(name),
                  "1");
    }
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
        {"plain text", "Nothing here", {"replyError: Unknown error. Reply isn't recognized."}},
        // A list cut short would pass for the whole list.
        {"a list cut short", service("<obterCertsAttr><a>QUMx</a><a>QUMy</a>").chopped(30),
         {"replyError: Unknown error. Reply isn't recognized."}},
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

// The fields of the groups after the term lack what their server leaves out as the fields of any
// group do: they take it from the rows before them as if every row had gone on from the one before
// it, the term's rows included, although those start afresh themselves. An attribute that a term
// row gives reaches them; one that no term row gives comes from the order's fields before the term.
TEST(ReplyParsersTest, AnOuFieldAfterTheTermGoesOnFromAllTheRowsBefore)
{
    const QByteArray order = "<noncertificate><ks title=\"Store\" name=\"ncaKeystore\" type=\"text\" "
                             "encoding=\"UTF8String\" hidden=\"true\">SFdfS0VZU1RPUkU=</ks></noncertificate>";
    const QByteArray groups = "<ous><ou name=\"OU\" type=\"OU\">U2FsZXM=</ou></ous>"
                              "<sans><mail name=\"email\" type=\"emailAddress\">bUB4</mail></sans>";
    const QByteArray term =
        QByteArray("<holder>Maria</holder><date title=\"Date\" encoding=\"PrintableString\">2026</date>").toBase64();
    const struct
    {
        const char* name;
        QByteArray payload;
        const char* title;
        const char* encoding;
        bool hidden;
    } cases[] = {
        {"after the term", order + "<docToSign>" + term + "</docToSign>" + groups, "Date", "PrintableString",
         true},
        {"after a term that shows its rows",
         order + "<docToSign>" +
             QByteArray("<holder hidden=\"false\">Maria</holder><date title=\"Date\">2026</date>")
                 .toBase64() +
             "</docToSign>" + groups,
         "Date", "UTF8String", false},
        {"without a term", order + groups, "Store", "UTF8String", true},
        {"after a term without rows", order + "<docToSign></docToSign>" + groups, "Store", "UTF8String",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<DataRequestMessage> fields = personalDataOf(c.payload).getFields();
        ASSERT_GE(fields.size(), 3);
        for (const DataRequestMessage& field : fields.mid(fields.size() - 2)) {
            SCOPED_TRACE(field.getTag().toStdString());
            EXPECT_EQ(field.getTitle(), c.title);
            EXPECT_EQ(field.getEncoding(), c.encoding);
            EXPECT_EQ(field.isHidden(), c.hidden);
            EXPECT_FALSE(field.getIsDocToSign());
            EXPECT_TRUE(field.getInCertificate());
        }
        EXPECT_EQ(fields.at(fields.size() - 2).getValue(), "Sales");
        EXPECT_EQ(fields.at(fields.size() - 2).getType(), "OU");
        EXPECT_EQ(fields.last().getType(), "emailAddress");
        EXPECT_TRUE(fields.last().getIsSan());
    }
}

namespace {

// Elements nested this many levels inside one another.
QByteArray nested(int levels, const QByteArray& inside = QByteArray())
{
    return QByteArray("<a>").repeated(levels) + inside + QByteArray("</a>").repeated(levels);
}

// The envelope, its body and the answer element take three levels of a reply.
constexpr int EnvelopeLevels = 3;

} // namespace

// Only a body that is one whole XML document is read; nothing of any other is used, whichever kind
// of request it answers. A body nested deeper than any answer is not handed to the DOM parser at
// all, which would go down one call per level until the stack ran out. The same answers whole, or
// nested as deep as the bound allows, are read.
TEST(ReplyParsersTest, RepliesThatAreNoWholeDocumentAreRefusedWhole)
{
    const QByteArray personal =
        reply("<certificate><cn title=\"Name\" name=\"CN\" type=\"CN\">TWFyaWEgRXhlbXBsbw==</cn>"
              "<o name=\"O\" type=\"O\">S2V5c3RlYWQ=</o></certificate>");
    const QByteArray chain = reply("<certificateChain><c type=\"endUser\">TUlJQ2VydGlmaWNhdGU=</c>"
                                   "<c type=\"rootCaCert\">Uk9PVA==</c></certificateChain>");
    const QString unrecognised = "replyError: " + Unrecognised;
    const Case cases[] = {
        {"personal data whole", GetRequestDataKind, personal, {"dataToSign: ", "personalDataReceived"}},
        {"personal data cut after its first field", GetRequestDataKind,
         personal.left(personal.indexOf("</cn>") + 5), {unrecognised}},
        {"personal data cut before the envelope's end", GetRequestDataKind,
         personal.left(personal.indexOf("</soapenv:Envelope>")), {unrecognised}},
        {"personal data with text after the document", GetRequestDataKind, personal + "<more/>", {unrecognised}},
        {"personal data after a declaration, a line end after it", GetRequestDataKind,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + personal + "\r\n", {"dataToSign: ", "personalDataReceived"}},
        {"personal data two wrappers deeper", GetRequestDataKind,
         QByteArray(personal)
             .replace("<r>", "<r><ns:GetRequestDataResponse xmlns:ns=\"urn:x\"><return>")
             .replace("</r>", "</return></ns:GetRequestDataResponse></r>"),
         {"dataToSign: ", "personalDataReceived"}},

        {"chain whole", ImportPKCS10Kind, chain, {"certificateReceived"}},
        {"chain cut in the middle of the certificate", ImportPKCS10Kind, chain.left(chain.indexOf("Q2VydGlm")),
         {unrecognised}},
        {"chain cut right after the certificate", ImportPKCS10Kind,
         chain.left(chain.indexOf("</c>") + 4), {unrecognised}},

        {"nested as deep as the bound", ValidateTokenKind, reply(nested(SoapReply::MaxDepth - EnvelopeLevels)),
         {"tokenInfoReceived: true: "}},
        {"nested one level deeper", ValidateTokenKind, reply(nested(SoapReply::MaxDepth - EnvelopeLevels + 1)),
         {unrecognised}},
        {"nested two hundred thousand levels", AssociateKeyPairKind, reply(nested(200000)), {unrecognised}},
        {"nested without end, cut short", ImportPKCS10Kind, QByteArray("<a>").repeated(300000), {unrecognised}},
        {"a fault cut short", ValidateSignatureTermKind,
         reply("<soapenv:Fault><faultstring>Down</faultstring></soapenv:Fault>").chopped(20), {unrecognised}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyInjector<NetworkManager> client(QByteArray(), c.kind, "10-1234-5678", "https://x/", nullptr);
        ClientSignals seen(&client);
        client.deliver(c.body);
        EXPECT_EQ(seen.events, c.expected);
        // Nothing of a refused reply is kept.
        if (c.expected.first() == unrecognised) {
            EXPECT_TRUE(client.personalData().getFields().isEmpty());
            EXPECT_TRUE(client.personalData().getOrderId().isEmpty());
            EXPECT_TRUE(client.certificateChain().getCertsMY_List().isEmpty());
            EXPECT_TRUE(client.certificateChain().getCertsROOT_List().isEmpty());
        }
    }
}

namespace {

// `count` display rows of an order, each an element with its Base64 text.
QByteArray orderRows(int count)
{
    QByteArray rows;
    for (int i = 0; i < count; ++i) {
        rows += "<f title=\"Row " + QByteArray::number(i) + "\" name=\"row" + QByteArray::number(i) +
                "\" type=\"text\" encoding=\"UTF8String\" hidden=\"false\">" +
                ("Value " + QByteArray::number(i)).toBase64() + "</f>";
    }
    return rows;
}

// A chain of the issued certificate, `cas` CA certificates and the root, with `extra` before them.
QByteArray chainOf(int cas, const QByteArray& extra = QByteArray())
{
    QByteArray chain = "<certificateChain>" + extra + "<c type=\"endUser\">TUlJ</c>";
    for (int i = 0; i < cas; ++i) {
        chain += "<c type=\"caCert\">Q0E" + QByteArray::number(i % 10) + "</c>";
    }
    return chain + "<c type=\"rootCaCert\">Uk9PVA==</c></certificateChain>";
}

// An element with `count` attributes.
QByteArray withAttributes(int count)
{
    QByteArray element = "<e";
    for (int i = 0; i < count; ++i) {
        element += " a" + QByteArray::number(i) + "=\"\"";
    }
    return element + "/>";
}

} // namespace

// A reply that holds more than any answer (more nodes, an element with more attributes) is refused
// as not recognised, whatever its size under the cap, and nothing of it is kept: read whole, a
// million empty elements held the window for seconds and an element of 300,000 attributes for
// minutes. The largest honest answers are taken: an order of a thousand fields, a term of a
// thousand rows, a chain of sixty certificates, a list of a hundred attribute certificates, an
// element of as many attributes as an element may have.
TEST(ReplyParsersTest, RepliesHoldingMoreThanAnyAnswerAreRefused)
{
    const QString unrecognised = "replyError: " + Unrecognised;
    const QStringList personal{"dataToSign: ", "personalDataReceived"};
    const QByteArray group = "<certificate><cn name=\"CN\" type=\"CN\">TWFyaWE=</cn></certificate>";
    const auto term = [](int rows) {
        QByteArray document;
        for (int i = 0; i < rows; ++i) {
            document += "<r" + QByteArray::number(i) + " title=\"Row\">Text " + QByteArray::number(i) +
                        "</r" + QByteArray::number(i) + ">";
        }
        return document;
    };
    // The envelope and the answer's statement take a dozen nodes of the reply; an order's row is an
    // element, five attributes and a text, a row of the term an element, a title and a text.
    const int room = SoapReply::MaxNodes - 12;
    constexpr int NodesOfARow = 7;
    constexpr int NodesOfATermRow = 3;
    const struct
    {
        const char* name;
        int kind;
        QByteArray body;
        QStringList expected;
        int kept; // order fields or certificates taken
    } cases[] = {
        {"an order of a thousand fields", GetRequestDataKind,
         reply(group + "<noncertificate>" + orderRows(1000) + "</noncertificate>"), personal, 1001},
        {"an order of more fields than a reply holds",
         GetRequestDataKind,
         reply(group + "<noncertificate>" + orderRows(room / NodesOfARow + 10) + "</noncertificate>"),
         {unrecognised},
         0},
        {"a term of a thousand rows",
         GetRequestDataKind,
         reply(group + "<docToSign>" + term(1000).toBase64() + "</docToSign>"),
         {"dataToSign: " + term(1000).toBase64(), "personalDataReceived"},
         1001},
        {"a term of more rows than a document holds",
         GetRequestDataKind,
         reply(group + "<docToSign>" + term(SoapReply::MaxNodes / NodesOfATermRow + 10).toBase64() +
               "</docToSign>"),
         {unrecognised},
         0},
        {"a chain of sixty certificates", ImportPKCS10Kind, reply(chainOf(58)), {"certificateReceived"}, 60},
        {"the chain among empty elements up to the bound",
         ImportPKCS10Kind,
         reply(chainOf(1, QByteArray("<e/>").repeated(room - 20))),
         {"certificateReceived"},
         3},
        {"the chain among more empty elements than a reply holds",
         ImportPKCS10Kind,
         reply(chainOf(1, QByteArray("<e/>").repeated(room))),
         {unrecognised},
         0},
        {"the chain among a million empty elements (4 MB)",
         ImportPKCS10Kind,
         reply(chainOf(1, QByteArray("<e/>").repeated(1000000))),
         {unrecognised},
         0},
        {"the chain among as many comments as a reply holds",
         ImportPKCS10Kind,
         reply(chainOf(1, QByteArray("<!---->").repeated(room))),
         {unrecognised},
         0},
        {"an element with as many attributes as an element may have",
         ImportPKCS10Kind,
         reply(chainOf(1, withAttributes(SoapReply::MaxAttributes))),
         {"certificateReceived"},
         3},
        {"an element with one attribute more",
         ImportPKCS10Kind,
         reply(chainOf(1, withAttributes(SoapReply::MaxAttributes + 1))),
         {unrecognised},
         0},
        // A '=' counts as an attribute only in a tag, outside the attributes' values.
        {"a text and a value of a thousand equals signs",
         ImportPKCS10Kind,
         reply(chainOf(1, "<e v=\"" + QByteArray(1000, '=') + "\">" + QByteArray(1000, '=') + "</e>")),
         {"certificateReceived"},
         3},
        {"as many attributes and one more whose value holds '>'",
         ImportPKCS10Kind,
         reply(chainOf(1, withAttributes(SoapReply::MaxAttributes).replace("<e", "<e v='>'"))),
         {unrecognised},
         0},
        {"an element with 300,000 attributes (3 MB)",
         ImportPKCS10Kind,
         reply(chainOf(1, withAttributes(300000))),
         {unrecognised},
         0},
        {"elements of as many attributes, more nodes than a reply holds",
         ImportPKCS10Kind,
         reply(
             chainOf(1, withAttributes(SoapReply::MaxAttributes).repeated(room / SoapReply::MaxAttributes))),
         {unrecognised},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyInjector<NetworkManager> client(QByteArray(), c.kind, "10-1234-5678", "https://x/", nullptr);
        ClientSignals seen(&client);
        client.deliver(c.body);
        if (c.expected.first().startsWith("dataToSign: ") && c.expected.first().size() > 12) {
            EXPECT_EQ(seen.events, c.expected);
        } else {
            ASSERT_FALSE(seen.events.isEmpty());
            EXPECT_EQ(seen.events.first().left(c.expected.first().size()), c.expected.first());
            EXPECT_EQ(seen.events.size(), c.expected.size());
        }
        const CertificateChain chain = client.certificateChain();
        EXPECT_EQ(c.kind == GetRequestDataKind
                      ? client.personalData().getFields().size()
                      : chain.getCertsMY_List().size() + chain.getCertsCA_List().size() +
                            chain.getCertsROOT_List().size(),
                  c.kept);
    }

    const auto service = [](const QByteArray& list) {
        return "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
               "<obterCertsAttr>" +
               list + "</obterCertsAttr></soapenv:Body></soapenv:Envelope>";
    };
    for (const int certificates : {100, SoapReply::MaxNodes / 2}) {
        SCOPED_TRACE(certificates);
        ReplyInjector<ACNetworkManager> client(QByteArray(), ObterCertsAttrKind, "https://x/", nullptr);
        ClientSignals seen(&client);
        client.deliver(service(QByteArray("<a>QUMx</a>").repeated(certificates)));
        const bool taken = certificates == 100;
        EXPECT_EQ(seen.events, QStringList{taken ? QString("success") : unrecognised});
        EXPECT_EQ(client.certificateChain().getCertsMY_List().size(), taken ? certificates : 0);
    }
}

// Only the attributes of elements count towards their bound: a '=' of a comment, a CDATA section,
// a processing instruction or a document type declaration is none, so a well-formed reply that the
// DOM parser reads is taken however many of them it holds (Base64 text with its padding in CDATA
// sections, an element commented out, a system identifier with a query). What the reader compares
// element by element stays bounded: an element's own attributes after any of those, and the
// attributes a document type declares (the reader looks through all of them at each element),
// whether it declares them itself or takes them from parameter entities.
TEST(ReplyParsersTest, OnlyTheAttributesOfElementsCountTowardsTheirBound)
{
    const QByteArray equals(1000, '=');
    const QByteArray padded = QByteArray("QUJD\nRA==\n").repeated(300);
    const auto declaring = [](int attributes, const QByteArray& kind = "#IMPLIED") {
        QByteArray list = "<!ATTLIST c";
        for (int i = 0; i < attributes; ++i) {
            list += " a" + QByteArray::number(i) + " CDATA " + kind;
        }
        return list + ">";
    };
    const auto withType = [](const QByteArray& type, const QByteArray& body) {
        return "<?xml version=\"1.0\"?>\n<!DOCTYPE soapenv:Envelope " + type + ">" + body;
    };
    const QByteArray chain = reply(chainOf(1));
    const QByteArray parameterList = "<!ENTITY % list \"" + declaring(100) + "\">";
    const struct
    {
        const char* name;
        QByteArray body;
        bool taken;
    } cases[] = {
        {"a comment of a thousand equals signs", reply(chainOf(1, "<!-- " + equals + " -->")), true},
        {"an element of 300 attributes commented out", reply(chainOf(1, "<!--" + withAttributes(300) + "-->")), true},
        {"a CDATA section of 300 Base64 texts with their padding",
         reply(chainOf(1, "<e><![CDATA[" + padded + "]]></e>")), true},
        {"a processing instruction of a thousand equals signs", reply(chainOf(1, "<?note " + equals + "?>")), true},
        {"a document type with a system identifier and entities of a thousand equals signs",
         withType("SYSTEM \"https://example.org/envelope.dtd?a=1;b=2\" [<!ENTITY e \"" + equals + "\"><!ENTITY f '" +
                      equals + "'><!-- " + equals + " --><?pi " + equals + "?>]",
                  chain),
         true},
        {"a document type declaring as many attributes as an element may have",
         withType("[" + declaring(SoapReply::MaxAttributes) + "]", chain), true},
        {"as many declared with defaults, #FIXED among them, and an element of as many of its own",
         withType("[" + declaring(SoapReply::MaxAttributes / 4, "#FIXED 'v'") + declaring(SoapReply::MaxAttributes / 2, "\"v\"") + "]",
                  reply(chainOf(1, withAttributes(SoapReply::MaxAttributes)))),
         true},
        {"a parameter entity declared, never referred to", withType("[" + parameterList + "]", chain), true},
        // Whatever stands before it, an element's own attributes are counted.
        {"a comment with an apostrophe, then an element of one attribute more",
         reply(chainOf(1, "<!-- it's -->" + withAttributes(SoapReply::MaxAttributes + 1))), false},
        {"a CDATA section holding '>', then an element of one attribute more",
         reply(chainOf(1, "<e><![CDATA[ > \" ]]></e>" + withAttributes(SoapReply::MaxAttributes + 1))), false},
        {"a document type with a quote in its literal, then an element of one attribute more",
         withType("SYSTEM \"it's\"", reply(chainOf(1, withAttributes(SoapReply::MaxAttributes + 1)))), false},
        {"an element of one attribute more inside a document type",
         withType("[" + withAttributes(SoapReply::MaxAttributes + 1) + "]", chain), false},
        {"a document type declaring one attribute more",
         withType("[" + declaring(SoapReply::MaxAttributes + 1) + "]", chain), false},
        {"a document type declaring 100,000 attributes with defaults for the chain's elements (2 MB)",
         withType("[" + declaring(100000, "'v'") + "]", chain), false},
        {"a document type that takes its declarations from a parameter entity",
         withType("[" + parameterList + "%list;%list;%list;]", chain), false},
        {"a parameter entity referred to in a declaration",
         withType("[<!ENTITY % t 'CDATA #IMPLIED'><!ATTLIST c a %t;>]", chain), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.taken) {
            QDomDocument dom;
            EXPECT_TRUE(dom.setContent(c.body, false));
        }
        ReplyInjector<NetworkManager> client(QByteArray(), ImportPKCS10Kind, "10-1234-5678", "https://x/", nullptr);
        ClientSignals seen(&client);
        client.deliver(c.body);
        EXPECT_EQ(seen.events, QStringList{c.taken ? "certificateReceived" : "replyError: " + Unrecognised});
        EXPECT_EQ(client.certificateChain().getCertsMY_List().size(), c.taken ? 1 : 0);
    }
}

// A large reply is read off the GUI thread: the client says nothing while it hands the reply over,
// and its one signal comes once the reply has been read. A client that goes meanwhile says nothing
// at all, and the reading that ends after it breaks nothing.
TEST(ReplyParsersTest, ALargeReplyIsReadOffTheGuiThread)
{
    const QByteArray large =
        reply(chainOf(1, "<e>" + QByteArray(SoapClientBase::LargeReplySize, 'A') + "</e>"));
    for (const bool staying : {true, false}) {
        SCOPED_TRACE(staying ? "the client stays" : "the client goes");
        auto client = std::make_unique<ReplyInjector<NetworkManager>>(QByteArray(), ImportPKCS10Kind,
                                                                      "10-1234-5678", "https://x/", nullptr);
        auto seen = std::make_unique<ClientSignals>(client.get());
        client->handOver(large);
        EXPECT_TRUE(seen->events.isEmpty());
        if (!staying) {
            client.reset();
        }
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        EXPECT_EQ(seen->events, staying ? QStringList{"certificateReceived"} : QStringList());
    }
    // A reply of the usual size is handled at once.
    ReplyInjector<NetworkManager> client(QByteArray(), ImportPKCS10Kind, "10-1234-5678", "https://x/",
                                         nullptr);
    ClientSignals seen(&client);
    client.handOver(reply(chainOf(1)));
    EXPECT_EQ(seen.events, QStringList{"certificateReceived"});
}

namespace {

// The tree under a node, one line a node: its type, name and value, and an element's attributes.
QString tree(const QDomNode& parent, int depth = 0)
{
    QString lines;
    for (QDomNode node = parent.firstChild(); !node.isNull(); node = node.nextSibling()) {
        // The XML declaration, which no reply's reading looks at, is left out.
        if (node.isProcessingInstruction() && node.nodeName() == QLatin1String("xml")) {
            continue;
        }
        QStringList attributes;
        const QDomNamedNodeMap map = node.attributes();
        for (int i = 0; i < map.count(); ++i) {
            attributes << map.item(i).nodeName() + '=' + map.item(i).nodeValue();
        }
        attributes.sort();
        lines += QString(depth, ' ') + QString::number(node.nodeType()) + ' ' + node.nodeName() + " [" +
                 node.nodeValue() + "] {" + attributes.join(',') + "}\n" + tree(node, depth + 1);
    }
    return lines;
}

} // namespace

// The reply is read into the document the DOM parser builds of it: the same nodes with the same
// names, values and attributes, in the encoding the declaration names.
TEST(ReplyParsersTest, TheReplyIsReadAsTheDomParserReadsIt)
{
    const QByteArray documents[] = {
        reply(chainOf(2)),
        "<a><b>x</b>  <c/>\n</a>",
        "<a>x&amp;y&#65;&lt;z</a>",
        "<a>x<![CDATA[y < z]]>z</a>",
        "<a>  <![CDATA[  ]]>  </a>",
        "<a>x<!-- a comment -->z<?target data?></a>",
        "<a> x </a>",
        "<a>&#10;&#32;\t\r\n</a>",
        "<a>\xc2\xa0</a>",
        "<s:E xmlns:s=\"urn:e\"><s:B a=\"1&amp;2\" s:x='y' xmlns=\"urn:d\">t</s:B></s:E>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\xc3\xa9</a>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a t=\"\xe9\">Jos\xe9</a>",
        "<?xml version='1.0' encoding='windows-1252'?><a>\x80</a>",
        "<a>Jos\xe9</a>",
        "\xef\xbb\xbf<a>after a byte order mark</a>",
        "<!DOCTYPE a [<!ENTITY e \"<b>q</b>\"><!ENTITY t \"text\">]><a>&e;1&t;2</a>",
        "<!DOCTYPE a SYSTEM \"https://example.org/a.dtd?v=1\" [<!ATTLIST a n CDATA \"d\" m CDATA #IMPLIED>]><a/>",
        "<a>x</a><!-- after -->",
    };
    for (const QByteArray& document : documents) {
        SCOPED_TRACE(document.left(80).toStdString());
        QDomDocument dom;
        ASSERT_TRUE(dom.setContent(document, false));
        const SoapReply read(document);
        ASSERT_TRUE(read.isComplete());
        EXPECT_EQ(tree(read.document()), tree(dom));
    }
}

// The document to sign is a document of its own inside the answer: one that is not whole, or is
// nested without end, refuses the answer, since the user would sign more than the rows shown.
TEST(ReplyParsersTest, ADocumentToSignThatIsNoWholeDocumentRefusesTheAnswer)
{
    const QByteArray term = "<holder title=\"Holder\">Maria Exemplo</holder><term title=\"Term\">I ask.</term>";
    const struct
    {
        const char* name;
        QByteArray document;
        QStringList expected;
    } cases[] = {
        {"a whole term", term, {"dataToSign: " + term.toBase64(), "personalDataReceived"}},
        {"a term of plain text", "I ask for the renewal.",
         {"dataToSign: " + QByteArray("I ask for the renewal.").toBase64(), "personalDataReceived"}},
        // Read as the DOM reads it: a prefix declared outside the term, bytes in Latin-1.
        {"a term with a prefix declared outside it", "<holder title=\"Holder\" x:lang=\"pt\">Maria</holder>",
         {"dataToSign: " + QByteArray("<holder title=\"Holder\" x:lang=\"pt\">Maria</holder>").toBase64(),
          "personalDataReceived"}},
        {"a term in Latin-1", "<holder title=\"Holder\">Jos\xe9</holder>",
         {"dataToSign: " + QByteArray("<holder title=\"Holder\">Jos\xe9</holder>").toBase64(), "personalDataReceived"}},
        {"a term cut short", term.chopped(10), {"replyError: " + Unrecognised}},
        {"a term nested without end", nested(200000), {"replyError: " + Unrecognised}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyInjector<NetworkManager> client(QByteArray(), GetRequestDataKind, "10-1234-5678", "https://x/", nullptr);
        ClientSignals seen(&client);
        client.deliver(reply("<certificate><cn name=\"CN\" type=\"CN\">TWFyaWE=</cn></certificate><docToSign>" +
                             c.document.toBase64() + "</docToSign>"));
        EXPECT_EQ(seen.events, c.expected);
    }
}

// What the server sends as the holder's name and the other values of the certificate is refused,
// with a message, when no certificate may carry it: longer than the upper bound of its attribute,
// or with characters that lay out text of their own (controls, line and paragraph separators,
// direction embeddings, overrides and isolates), which the confirmation shows escaped, a name other
// than the one the request carries. Values within the bounds, in any script, with the marks and
// joiners of their writing, are taken.
TEST(ReplyParsersTest, ValuesNoCertificateMayCarryRefuseTheOrder)
{
    const auto field = [](const char* group, const char* type, const QString& value, const char* name = nullptr) {
        return QByteArray("<") + group + "><f title=\"" + type + " field\" name=\"" + (name ? name : type) +
               "\" type=\"" + type + "\" encoding=\"UTF8String\" hidden=\"false\">" + value.toUtf8().toBase64() +
               "</f></" + group + ">";
    };
    const auto tooLong = [](const char* title, int bound) {
        return QStringList{QString("replyError: The order's \"%1\" is longer than the %2 characters a certificate "
                                   "allows. If you have any questions please, contact your RA.")
                               .arg(title)
                               .arg(bound)};
    };
    const auto controls = [](const QString& title) {
        return QStringList{QString("replyError: The order's \"%1\" holds control characters, which no certificate "
                                   "may carry. If you have any questions please, contact your RA.")
                               .arg(title)};
    };
    const QStringList taken{"dataToSign: ", "personalDataReceived"};
    const QString rlo = QString(QChar(0x202E));
    const struct
    {
        const char* name;
        QByteArray payload;
        QStringList expected;
    } cases[] = {
        {"a common name of 64 characters", field("certificate", "CN", QString(64, 'x')), taken},
        {"a common name of 65", field("certificate", "CN", QString(65, 'x')), tooLong("CN field", 64)},
        {"a common name of 100 KB", field("certificate", "CN", QString(100000, 'x')), tooLong("CN field", 64)},
        {"64 letters outside the first plane", field("certificate", "CN", QString::fromUtf8("\xF0\x9D\x90\x80").repeated(64)),
         taken},
        {"an Arabic name with a zero-width non-joiner",
         field("certificate", "CN", QString::fromUtf8("\xd9\x85\xd9\x8a\xe2\x80\x8c\xd8\xb1\xd9\x8a")), taken},
        // The marks that keep a number or a Latin word in its place in Arabic text are text.
        {"an Arabic company with right-to-left marks around a number",
         field("certificate", "O", QString::fromUtf8("\xd8\xb4\xd8\xb1\xd9\x83\xd8\xa9 \xe2\x80\x8f" "12\xe2\x80\x8f")),
         taken},
        {"a Latin word between left-to-right marks and an Arabic letter mark",
         field("certificate", "CN",
               QString::fromUtf8("\xd9\x85\xd9\x8a \xe2\x80\x8eKeystead\xe2\x80\x8e \xd8\x9c-3")),
         taken},
        {"a right-to-left override", field("certificate", "CN", "Maria " + rlo + "olpmexE"), controls("CN field")},
        {"a left-to-right embedding", field("certificate", "CN", QString("Maria") + QChar(0x202A)), controls("CN field")},
        {"a paragraph separator", field("certificate", "OU", QString("a") + QChar(0x2029)), controls("OU field")},
        {"a direction isolate", field("certificate", "O", QString("Keystead") + QChar(0x2067)), controls("O field")},
        {"a line end", field("certificate", "CN", "Maria\nExemplo"), controls("CN field")},
        {"a tab", field("certificate", "L", "Lis\tboa"), controls("L field")},
        {"a country of two letters", field("certificate", "C", "PT"), taken},
        {"a country of three", field("certificate", "C", "PRT"), tooLong("C field", 2)},
        {"a locality of 128", field("certificate", "L", QString(128, 'l')), taken},
        {"a state of 129", field("certificate", "ST", QString(129, 's')), tooLong("ST field", 128)},
        {"a unit of 64 after the term", field("ous", "OU", QString(64, 'u')), taken},
        {"a unit of 65", field("ous", "OU", QString(65, 'u')), tooLong("OU field", 64)},
        {"a serial number of 65", field("certificate", "serialNumber", QString(65, '1')),
         tooLong("serialNumber field", 64)},
        {"a title of 65", field("certificate", "title", QString(65, 't')), tooLong("title field", 64)},
        {"an e-mail address of 255", field("certificate", "emailAddress", QString(243, 'm') + "@example.org"), taken},
        {"an e-mail address of 256", field("sans", "emailAddress", QString(244, 'm') + "@example.org"),
         tooLong("emailAddress field", 255)},
        {"a given name of 1000", field("certificate", "givenName", QString(1000, 'g')), taken},
        {"a surname past the name bound", field("certificate", "surname", QString(32769, 's')),
         tooLong("surname field", 32768)},
        {"a host name of 300", field("sans", "dNSName", QString(296, 'h') + ".org"), taken},
        {"a host name with a control character", field("sans", "dNSName", QString("a\x01.org")),
         controls("dNSName field")},
        // Values that go into no certificate are not its concern, but the holder's name labels the
        // certificate and its keys wherever the server puts it.
        {"a long order value", field("noncertificate", "text", QString(100000, 'v'), "ncaKeyPairId"), taken},
        {"an order value with a line end", field("noncertificate", "text", "a\nb", "note"), taken},
        {"a holder's name outside the certificate of 65", field("noncertificate", "text", QString(65, 'x'), "CN"),
         tooLong("text field", 64)},
        {"a DN field is no subject value", field("certificate", "DN", QString(100, 'd'), "dn"), taken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyInjector<NetworkManager> client(QByteArray(), GetRequestDataKind, "10-1234-5678", "https://x/", nullptr);
        ClientSignals seen(&client);
        client.deliver(reply(c.payload));
        EXPECT_EQ(seen.events, c.expected);
        EXPECT_EQ(client.personalData().getFields().isEmpty(), c.expected != taken);
    }
}

// The title the message names a field by is the server's: shown inert and short.
TEST(ReplyParsersTest, TheRefusalShowsTheServersTitleInert)
{
    const QString title = QString(QChar(0x202E)) + QString(400, 'T');
    ReplyInjector<NetworkManager> client(QByteArray(), GetRequestDataKind, "10-1234-5678", "https://x/", nullptr);
    ClientSignals seen(&client);
    client.deliver(reply("<certificate><f title=\"" + title.toUtf8() + "\" name=\"CN\" type=\"CN\">" +
                         QByteArray(65, 'x').toBase64() + "</f></certificate>"));
    ASSERT_EQ(seen.events.size(), 1);
    EXPECT_TRUE(seen.events.first().startsWith("replyError: The order's \"\\u202ETTTT")) << qPrintable(seen.events.first());
    EXPECT_FALSE(seen.events.first().contains(QChar(0x202E)));
    EXPECT_LT(seen.events.first().size(), 500);
}

// Text of the server's in a message (a fault string, an error text) is shown inert and a few
// hundred characters long at most, however long the server makes it.
TEST(ReplyParsersTest, ServerTextsReachTheMessageShortAndInert)
{
    const QByteArray rlo = QString(QChar(0x202E)).toUtf8();
    const QByteArray longText = "Maintenance " + rlo + QByteArray(1 << 20, 'F');
    const struct
    {
        const char* name;
        int kind;
        QByteArray body;
        QString start;
    } cases[] = {
        {"a fault string", GetRequestDataKind,
         reply("<env:Fault xmlns:env=\"urn:e\"><faultstring>" + longText + "</faultstring></env:Fault>"),
         "replyError: The server is not communicating. Maintenance \\u202EFFFF"},
        {"an error code text", ImportPKCS10Kind, reply("<code>" + longText + "00007</code>"),
         "replyError: Unknown error.\nError code Maintenance \\u202EFFFF"},
        {"an error element", AssociateKeyPairKind,
         reply("<code>ERR00023</code><error><c>ERR</c><m>" + longText + "</m></error>"),
         "replyModulusKey: false: Unknown error.\nError code ERR: Maintenance \\u202EFFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList events = run(c.kind, c.body);
        ASSERT_EQ(events.size(), 1);
        EXPECT_TRUE(events.first().startsWith(c.start)) << qPrintable(events.first().left(200));
        EXPECT_FALSE(events.first().contains(QChar(0x202E)));
        EXPECT_LT(events.first().size(), c.start.size() + ShownForeignTextLength);
    }
    // A short text of the server's stands as it came.
    EXPECT_EQ(run(GetRequestDataKind,
                  reply("<env:Fault xmlns:env=\"urn:e\"><faultstring>Manuten\xc3\xa7\xc3\xa3o</faultstring></env:Fault>")),
              QStringList{QString::fromUtf8("replyError: The server is not communicating. Manuten\xc3\xa7\xc3\xa3o")});
}

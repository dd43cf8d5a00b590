/*
 * Serves TLS on localhost and answers each HTTP request with a Reply from a table of named
 * scenarios: the one set for the request's action, else the default, else Good. Most scenarios
 * start from goodReply, which finds the order by request id, checks its password and answers by
 * action; they then change the body, status, framing or timing, and answer() turns the Reply into
 * bytes. Certificates are made with OpenSSL from CA files in the PKI folder or from those caLine
 * makes in memory. Password and key-pair changes are kept through OrderStateFile once keepStateIn
 * names a path.
 */
#include "tests/support/FakeEnrolmentServer.h"

#include "common/OpenSslPtr.h"
#include "crypto/IssuedChain.h"
#include "crypto/SignatureCost.h"
#include "enrolment/SoapProtocol.h"
#include "foundation/FileWriter.h"
#include "tests/support/HostileKeys.h"
#include "tests/support/OrderStateFile.h"

#include <QDomDocument>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>

namespace KeysteadTest {

// The scenario names are the keys of m_scenarios, and useScenario and addScenario take them as
// given. In answer(), a name that is not in the table runs Good.
const QString FakeEnrolmentServer::Good = QStringLiteral("good");
const QString FakeEnrolmentServer::UnknownId = QStringLiteral("unknown-id");
const QString FakeEnrolmentServer::BadPassword = QStringLiteral("bad-password");
const QString FakeEnrolmentServer::ServerErrorCode = QStringLiteral("server-error-code");
const QString FakeEnrolmentServer::Fault500 = QStringLiteral("fault-500");
const QString FakeEnrolmentServer::NotFound404 = QStringLiteral("not-found-404");
const QString FakeEnrolmentServer::Unavailable503 = QStringLiteral("unavailable-503");
const QString FakeEnrolmentServer::ProxyAuth407 = QStringLiteral("proxy-auth-407");
const QString FakeEnrolmentServer::EmptyBody = QStringLiteral("empty-body");
const QString FakeEnrolmentServer::GzipBody = QStringLiteral("gzip-body");
const QString FakeEnrolmentServer::Silence = QStringLiteral("silence");
const QString FakeEnrolmentServer::Closed = QStringLiteral("closed");
const QString FakeEnrolmentServer::Reset = QStringLiteral("reset");
const QString FakeEnrolmentServer::NoEndUser = QStringLiteral("no-end-user");
const QString FakeEnrolmentServer::ForeignCaChain = QStringLiteral("foreign-ca-chain");
const QString FakeEnrolmentServer::ExtraCa = QStringLiteral("extra-ca");
const QString FakeEnrolmentServer::OtherKeyCertificate = QStringLiteral("other-key-certificate");
const QString FakeEnrolmentServer::BulkyCaField = QStringLiteral("bulky-ca-field");
const QString FakeEnrolmentServer::TwoForTheKey = QStringLiteral("two-for-the-key");
const QString FakeEnrolmentServer::AlsoOtherKey = QStringLiteral("also-other-key");
const QString FakeEnrolmentServer::ForeignLeafOwnRoot = QStringLiteral("foreign-leaf-own-root");
const QString FakeEnrolmentServer::ForeignChain = QStringLiteral("foreign-chain");
const QString FakeEnrolmentServer::ExpiredCertificate = QStringLiteral("expired-certificate");
const QString FakeEnrolmentServer::AuthorityCertificate = QStringLiteral("authority-certificate");
const QString FakeEnrolmentServer::IntermediateOnly = QStringLiteral("intermediate-only");
const QString FakeEnrolmentServer::IntermediateChain = QStringLiteral("intermediate-chain");
const QString FakeEnrolmentServer::NoCaEntries = QStringLiteral("no-ca-entries");
const QString FakeEnrolmentServer::StartsAhead = QStringLiteral("starts-ahead");
const QString FakeEnrolmentServer::StartsLater = QStringLiteral("starts-later");
const QString FakeEnrolmentServer::ExpiredRootOnly = QStringLiteral("expired-root-only");
const QString FakeEnrolmentServer::ExpiredRootCopy = QStringLiteral("expired-root-copy");
const QString FakeEnrolmentServer::ExpiredCrossCertificate = QStringLiteral("expired-cross-certificate");
const QString FakeEnrolmentServer::SecondRoot = QStringLiteral("second-root");
const QString FakeEnrolmentServer::UnrelatedCertificate = QStringLiteral("unrelated-certificate");
const QString FakeEnrolmentServer::IntermediateAndExpiredCross = QStringLiteral("intermediate-and-expired-cross");
const QString FakeEnrolmentServer::RootWithoutIntermediate = QStringLiteral("root-without-intermediate");
const QString FakeEnrolmentServer::CaAheadOfTheClock = QStringLiteral("ca-ahead-of-the-clock");
const QString FakeEnrolmentServer::BridgeToForeignRoot = QStringLiteral("bridge-to-foreign-root");
const QString FakeEnrolmentServer::CaStartsLater = QStringLiteral("ca-starts-later");
const QString FakeEnrolmentServer::NamesakesBeforeExpiredChain = QStringLiteral("namesakes-before-expired-chain");
const QString FakeEnrolmentServer::NeverValidCertificate = QStringLiteral("never-valid-certificate");
const QString FakeEnrolmentServer::StartsIn9999 = QStringLiteral("starts-in-9999");
const QString FakeEnrolmentServer::TakenUnanswered = QStringLiteral("taken-unanswered");
const QString FakeEnrolmentServer::UnnamedKeyPair = QStringLiteral("unnamed-key-pair");
const QString FakeEnrolmentServer::OversizedBody = QStringLiteral("oversized-body");
const QString FakeEnrolmentServer::OversizedGzipBody = QStringLiteral("oversized-gzip-body");
const QString FakeEnrolmentServer::OversizedFault = QStringLiteral("oversized-fault");
const QString FakeEnrolmentServer::TrickleBody = QStringLiteral("trickle-body");
const QString FakeEnrolmentServer::UnsizedBody = QStringLiteral("unsized-body");
const QString FakeEnrolmentServer::DeepNesting = QStringLiteral("deep-nesting");
const QString FakeEnrolmentServer::Redirect302 = QStringLiteral("redirect-302");
const QString FakeEnrolmentServer::FaultWithOverride = QStringLiteral("fault-with-override");
const QString FakeEnrolmentServer::LongReasonPhrase = QStringLiteral("long-reason-phrase");
const QString FakeEnrolmentServer::CutPersonalData = QStringLiteral("cut-personal-data");
const QString FakeEnrolmentServer::CutInCertificate = QStringLiteral("cut-in-certificate");
const QString FakeEnrolmentServer::CutAfterCertificate = QStringLiteral("cut-after-certificate");
const QString FakeEnrolmentServer::ManyEmptyEntries = QStringLiteral("many-empty-entries");

namespace {

// AttributeAction is answered with attributeServiceReply and its own codes. ImportAction carries
// the PKCS#10 request that issue() signs.
const QString AttributeAction = QStringLiteral("ObterCertsAttr");
const QString ImportAction = QStringLiteral("ImportPKCS10");
const QString TestCaFile = QStringLiteral("keystead-test-ca.pem");
const QString ForeignCaFile = QStringLiteral("foreign-ca.pem");
const QString IntermediateFile = QStringLiteral("keystead-test-intermediate.pem");
constexpr int OneMiB = 1024 * 1024;

// A file that cannot be opened reads as empty, which the PEM readers below turn into a null
// certificate or key.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray gzipped(const QByteArray& data)
{
    z_stream stream{};
    // 16 + 15: a gzip wrapper around the largest window.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    // deflateBound gives the largest output for this input, so a single deflate call with Z_FINISH
    // can end the stream; 32 bytes are added on top.
    QByteArray out(static_cast<int>(deflateBound(&stream, static_cast<uLong>(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(static_cast<int>(stream.total_out));
    deflateEnd(&stream);
    // Anything short of Z_STREAM_END gives an empty array, so a failed compression sends an empty
    // body, not a partial stream.
    return result == Z_STREAM_END ? out : QByteArray();
}

X509Ptr certificateFromPem(const QByteArray& pem)
{
    // Empty or malformed PEM, or a BIO that cannot be made, gives a null pointer.
    const BioPtr bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

EvpPkeyPtr keyFromPem(const QByteArray& pem)
{
    const BioPtr bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    return EvpPkeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// The bytes a memory BIO holds.
QByteArray bytesOf(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // QByteArray copies the bytes, so the result outlives the BIO.
    return QByteArray(data, static_cast<int>(size));
}

QByteArray derOf(X509* certificate)
{
    // The first i2d_X509 call, with no output, gives the length. The second writes into the array
    // sized for it, moving `out` past the bytes it wrote.
    QByteArray bytes(i2d_X509(certificate, nullptr), '\0');
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    i2d_X509(certificate, &out);
    return bytes;
}

// Adds the extensions (their NIDs and values in the openssl configuration's form) to `certificate`.
bool addExtensions(X509* certificate, X509V3_CTX* context,
                   std::initializer_list<std::pair<int, const char*>> extensions)
{
    // Stops at the first extension that cannot be built or added and returns false; any added
    // before it stay, so callers throw the certificate away.
    for (const auto& [nid, value] : extensions) {
        const X509ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, context, nid, value));
        if (!extension || X509_add_ext(certificate, extension.get(), -1) != 1) {
            return false;
        }
    }
    return true;
}

// `count` certificates (DER) that carry the name of `named` as their subject and issuer, the key
// `keyOf(i)` makes for the i-th and the basic constraints given, each signed by `signer` with a
// serial of its own, valid from an hour ago for `endsIn` seconds and one second more for each before
// it (so that none is a mere copy of another); empty when one cannot be made.
QList<QByteArray> namedCopies(X509* named, EVP_PKEY* signer, int count, const char* constraints, long endsIn,
                              const std::function<EvpPkeyPtr(int)>& keyOf)
{
    QList<QByteArray> made;
    if (named == nullptr || signer == nullptr) {
        return made;
    }
    for (int i = 0; i < count; ++i) {
        const X509Ptr certificate(X509_new());
        const EvpPkeyPtr key = keyOf(i);
        if (!certificate || !key) {
            return {};
        }
        X509_set_version(certificate.get(), 2);
        // Serials run 1, 2, 3 and the end dates one second apart: with endsIn a year, copy index 2
        // ends a year and two seconds from now.
        ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate.get()), static_cast<uint64_t>(i) + 1);
        // Subject and issuer are both the named certificate's subject, so each copy looks like a
        // self-issued CA of that name whatever key signs it.
        X509_set_subject_name(certificate.get(), X509_get_subject_name(named));
        X509_set_issuer_name(certificate.get(), X509_get_subject_name(named));
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), endsIn + i);
        X509_set_pubkey(certificate.get(), key.get());
        X509V3_CTX context;
        // Both issuer and subject in the context are the certificate itself, as for a self-issued
        // one.
        X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
        // One failure drops the copies made so far: the caller gets all of them or none.
        if (!addExtensions(certificate.get(), &context, {{NID_basic_constraints, constraints}}) ||
            X509_sign(certificate.get(), signer, EVP_sha256()) <= 0) {
            return {};
        }
        made.append(derOf(certificate.get()));
    }
    return made;
}

// The same, each carrying and signed by `key`.
QList<QByteArray> selfSignedCopies(X509* named, EVP_PKEY* key, int count, const char* constraints, long endsIn)
{
    // The extra reference taken here belongs to `held`, which releases it on return. Each keyOf
    // call takes one more reference for the pointer it hands out, so the key outlives every
    // wrapper. If a reference cannot be taken, keyOf returns null and namedCopies returns nothing.
    if (key == nullptr || EVP_PKEY_up_ref(key) != 1) {
        return {};
    }
    const EvpPkeyPtr held(key);
    return namedCopies(named, key, count, constraints, endsIn, [key](int) {
        return EvpPkeyPtr(EVP_PKEY_up_ref(key) == 1 ? key : nullptr);
    });
}

// Adds an extension no verifier knows, marked critical: a certificate that carries it is refused by
// every verification.
bool addUnknownCriticalExtension(X509* certificate)
{
    // The second argument of OBJ_txt2obj, 1, accepts only the dotted numeric form.
    const std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> type(OBJ_txt2obj("1.3.6.1.4.1.99999.7.1", 1),
                                                                        ASN1_OBJECT_free);
    const std::unique_ptr<ASN1_OCTET_STRING, OpenSslDeleter> value(ASN1_OCTET_STRING_new());
    static const unsigned char null[] = {0x05, 0x00};
    if (!type || !value || ASN1_OCTET_STRING_set(value.get(), null, sizeof null) != 1) {
        return false;
    }
    // The third argument, 1, marks the extension critical; its contents are the two bytes of
    // `null`.
    const X509ExtensionPtr extension(X509_EXTENSION_create_by_OBJ(nullptr, type.get(), 1, value.get()));
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

// A CA certificate for `subject` and `key`, issued by `issuer` with `issuerKey` (both null: signed by
// `key` itself) as `making` says, with the serial given.
X509Ptr caCertificate(const X509_NAME* subject, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                      const FakeEnrolmentServer::CaMaking& making, uint64_t serial)
{
    X509Ptr certificate(X509_new());
    if (!certificate) {
        return {};
    }
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate.get()), serial);
    // With a null issuer the certificate is self-issued: its issuer name is the subject, the
    // context's issuer is the certificate itself, and `key` signs it.
    X509_set_issuer_name(certificate.get(), issuer != nullptr ? X509_get_subject_name(issuer) : subject);
    X509_set_subject_name(certificate.get(), subject);
    // startsIn and endsIn are seconds from now, and either may be negative: -3600 and 86400 give
    // validity from an hour ago to a day ahead.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), making.startsIn);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), making.endsIn);
    X509_set_pubkey(certificate.get(), key);
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer != nullptr ? issuer : certificate.get(), certificate.get(), nullptr, nullptr, 0);
    // Basic constraints and key usage always go in. Key identifiers, name constraints, alternative
    // names and the unknown critical extension follow only when `making` asks, in that order, and
    // any failure gives a null certificate.
    if (!addExtensions(certificate.get(), &context,
                       {{NID_basic_constraints, making.basicConstraints}, {NID_key_usage, making.keyUsage}}) ||
        (making.keyIdentifiers &&
         !addExtensions(certificate.get(), &context,
                        {{NID_subject_key_identifier, "hash"}, {NID_authority_key_identifier, "keyid:always"}})) ||
        (making.nameConstraints != nullptr &&
         !addExtensions(certificate.get(), &context, {{NID_name_constraints, making.nameConstraints}})) ||
        (making.subjectAltNames != nullptr &&
         !addExtensions(certificate.get(), &context, {{NID_subject_alt_name, making.subjectAltNames}})) ||
        (making.unknownCriticalExtension && !addUnknownCriticalExtension(certificate.get())) ||
        X509_sign(certificate.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) <= 0) {
        return {};
    }
    return certificate;
}

QByteArray reasonPhrase(int status)
{
    // Codes not listed get the generic "Status"; answer() uses a Reply's own reason instead when
    // it has one.
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 407:
        return "Proxy Authentication Required";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QString actionOf(const QByteArray& body)
{
    // The action is the first <action name="..."> in the body. Without one, a body with an
    // <ObterCertsAttr> element is the attribute service's. Otherwise the action is empty, which
    // goodReply answers with a 500 fault.
    static const QRegularExpression action(QStringLiteral("<action name=\"([^\"]*)\""));
    const QRegularExpressionMatch match = action.match(QString::fromUtf8(body));
    if (match.hasMatch()) {
        return match.captured(1);
    }
    return body.contains("<ObterCertsAttr>") ? AttributeAction : QString();
}

// One field of the personal data: every attribute written out, so nothing carries over by chance.
QByteArray personalField(const char* title, const char* name, const char* type, const char* encoding, bool hidden,
                         const QByteArray& value)
{
    // The value goes out in Base64 and the hidden flag as the text true or false: the value "PT"
    // is written as "UFQ=".
    return QByteArray("<item title=\"") + title + "\" name=\"" + name + "\" type=\"" + type + "\" encoding=\"" +
           encoding + "\" hidden=\"" + (hidden ? "true" : "false") + "\">" + value.toBase64() + "</item>";
}

// A request received in parts until its headers and body (by Content-Length) are complete.
bool parseRequest(const QByteArray& buffer, FakeEnrolmentServer::Request* request)
{
    // Returns false until the blank line after the headers has arrived, and again until the body
    // is complete. A missing or unreadable Content-Length counts as 0.
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return false;
    }
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request->method = requestLine.value(0);
    request->path = requestLine.value(1);
    request->headers.clear();
    // Headers keep their order and any duplicates; a line without a colon, or with one at its
    // start, is dropped.
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0) {
            request->headers.append({lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
        }
    }
    const int length = request->header("Content-Length").toInt();
    // Headers ending at offset 200 with Content-Length 50 need 254 bytes in the buffer: 200, the
    // four bytes of the blank line, and 50.
    if (buffer.size() < headerEnd + 4 + length) {
        return false;
    }
    // Bytes past the body are not kept: the caller clears the whole buffer once a request parses.
    request->body = buffer.mid(headerEnd + 4, length);
    request->action = actionOf(request->body);
    return true;
}

} // namespace

QByteArray FakeEnrolmentServer::Request::header(const QByteArray& name) const
{
    // The first match wins, with names compared ignoring case; a missing header gives an empty
    // array.
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            return entry.second;
        }
    }
    return {};
}

QString FakeEnrolmentServer::Request::field(const QString& element) const
{
    QDomDocument document;
    // The body is parsed again on each call, without namespaces, and the first element of that tag
    // name anywhere is taken. A missing element or an unparsable body gives an empty string.
    document.setContent(body, false);
    return document.elementsByTagName(element).item(0).toElement().text();
}

QString FakeEnrolmentServer::Request::decodedField(const QString& element) const
{
    // For fields sent in Base64: the text is ASCII, so Latin-1 loses nothing before the decoding.
    return QString::fromUtf8(QByteArray::fromBase64(field(element).toLatin1()));
}

FakeEnrolmentServer::FakeEnrolmentServer(QObject* parent) : QTcpServer(parent), m_defaultScenario(Good)
{
    // m_order, the order held from the start, gets the default personal data and three attribute
    // certificates.
    m_order.personalData = defaultPersonalData();
    m_order.attributeCertificates = {"attribute certificate 1", "attribute certificate 2",
                                     "attribute certificate 3"};

    // fixed(status, body) makes a scenario that ignores the request and always answers the same.
    const auto fixed = [](int status, const QByteArray& body) {
        return [status, body](FakeEnrolmentServer&, const Request&) {
            Reply reply;
            reply.status = status;
            reply.body = body;
            return reply;
        };
    };
    m_scenarios.insert(Good, [](FakeEnrolmentServer& server, const Request& request) {
        return server.goodReply(request);
    });
    m_scenarios.insert(UnknownId, [](FakeEnrolmentServer& server, const Request& request) {
        return server.orderError(request, true);
    });
    m_scenarios.insert(BadPassword, [](FakeEnrolmentServer& server, const Request& request) {
        return server.orderError(request, false);
    });
    // Answers 200 with the error in the body: for the attribute service a code and message, for
    // any other action ERR00999.
    m_scenarios.insert(ServerErrorCode, [](FakeEnrolmentServer&, const Request& request) {
        Reply reply;
        reply.body = request.action == AttributeAction
                         ? attributeServiceReply("<code>00003</code><message>Processing failed</message>")
                         : enrolmentErrorReply(request.action, QStringLiteral("ERR00999"));
        return reply;
    });
    m_scenarios.insert(Fault500, fixed(500, faultReply(QStringLiteral("Maintenance"))));
    m_scenarios.insert(NotFound404, fixed(404, "<html><body>Not Found</body></html>"));
    m_scenarios.insert(Unavailable503, fixed(503, QByteArray()));
    // A 407 from the server itself, with a Basic challenge and no body.
    m_scenarios.insert(ProxyAuth407, [](FakeEnrolmentServer&, const Request&) {
        Reply reply;
        reply.status = 407;
        reply.headers.append(qMakePair(QByteArray("Proxy-Authenticate"), QByteArray("Basic realm=\"fake enrolment server\"")));
        return reply;
    });
    m_scenarios.insert(EmptyBody, fixed(200, QByteArray()));
    m_scenarios.insert(GzipBody, [](FakeEnrolmentServer& server, const Request& request) {
        Reply reply = server.goodReply(request);
        reply.gzip = true;
        return reply;
    });
    // silent makes answer() send nothing and leave the connection open.
    m_scenarios.insert(Silence, [](FakeEnrolmentServer&, const Request&) {
        Reply reply;
        reply.silent = true;
        return reply;
    });
    // close ends the connection in the ordinary way without an answer; reset below aborts it.
    m_scenarios.insert(Closed, [](FakeEnrolmentServer&, const Request&) {
        Reply reply;
        reply.close = true;
        return reply;
    });
    m_scenarios.insert(Reset, [](FakeEnrolmentServer&, const Request&) {
        Reply reply;
        reply.reset = true;
        return reply;
    });

    using Typed = QList<QPair<QByteArray, QByteArray>>;
    // withRoot(file) sends the issued certificate followed by that file's certificate as the root.
    // A chain maker returns (type, DER) pairs that chainPayload writes out in the same order.
    const auto withRoot = [](const QString& rootFile) {
        return [rootFile](FakeEnrolmentServer& server, const QByteArray& endUser, const QByteArray&) {
            return Typed{{"endUser", endUser}, {"rootCaCert", server.certificateFile(rootFile)}};
        };
    };
    // Only the root goes out; the certificate issued for the request is left out.
    m_scenarios.insert(NoEndUser, issuingScenario([](FakeEnrolmentServer& server, const QByteArray&, const QByteArray&) {
        return Typed{{"rootCaCert", server.certificateFile(TestCaFile)}};
    }));
    m_scenarios.insert(ForeignCaChain, issuingScenario(withRoot(ForeignCaFile)));
    m_scenarios.insert(ExtraCa, issuingScenario([](FakeEnrolmentServer& server, const QByteArray& endUser,
                                                    const QByteArray&) {
        return Typed{{"endUser", endUser},
                     {"caCert", server.certificateFile(ForeignCaFile)},
                     {"rootCaCert", server.certificateFile(TestCaFile)}};
    }));
    // forRequestKey false certifies the foreign CA's key in place of the key in the request.
    Issuance otherKey;
    otherKey.forRequestKey = false;
    m_scenarios.insert(OtherKeyCertificate, issuingScenario(withRoot(TestCaFile), otherKey));
    m_scenarios.insert(BulkyCaField, issuingScenario([](FakeEnrolmentServer& server, const QByteArray& endUser,
                                                         const QByteArray&) {
        // 786,432 bytes of 'C' (OneMiB / 4 * 3) in place of a certificate; the Base64 of
        // chainPayload makes them 1,048,576.
        return Typed{{"endUser", endUser},
                     {"caCert", QByteArray(OneMiB / 4 * 3, 'C')},
                     {"rootCaCert", server.certificateFile(TestCaFile)}};
    }));
    // Two end-user certificates for the same request key, issued separately with different random
    // serials.
    m_scenarios.insert(TwoForTheKey, issuingScenario([](FakeEnrolmentServer& server, const QByteArray& endUser,
                                                         const QByteArray& request) {
        return Typed{{"endUser", endUser},
                     {"endUser", server.issue(request)},
                     {"rootCaCert", server.certificateFile(TestCaFile)}};
    }));
    m_scenarios.insert(AlsoOtherKey, issuingScenario([otherKey](FakeEnrolmentServer& server, const QByteArray& endUser,
                                                                const QByteArray& request) {
        return Typed{{"endUser", endUser},
                     {"endUser", server.issue(request, otherKey)},
                     {"rootCaCert", server.certificateFile(TestCaFile)}};
    }));
    // The end-user certificate is signed by the foreign CA but sent with the test CA as root;
    // ForeignChain sends the foreign root with it.
    Issuance byForeignCa;
    byForeignCa.issuer = QStringLiteral("foreign-ca");
    m_scenarios.insert(ForeignLeafOwnRoot, issuingScenario(withRoot(TestCaFile), byForeignCa));
    m_scenarios.insert(ForeignChain, issuingScenario(withRoot(ForeignCaFile), byForeignCa));
    // Valid from two days ago until one day ago.
    Issuance expired;
    expired.startsIn = -2L * 24 * 3600;
    expired.endsIn = -24L * 3600;
    m_scenarios.insert(ExpiredCertificate, issuingScenario(withRoot(TestCaFile), expired));
    // An end-user certificate marked CA:TRUE.
    Issuance authority;
    authority.authority = true;
    m_scenarios.insert(AuthorityCertificate, issuingScenario(withRoot(TestCaFile), authority));
    // The intermediate signs the end-user certificate; IntermediateOnly sends it without the root,
    // IntermediateChain with it.
    Issuance byIntermediate;
    byIntermediate.issuer = QStringLiteral("keystead-test-intermediate");
    m_scenarios.insert(IntermediateOnly, issuingScenario([](FakeEnrolmentServer& server, const QByteArray& endUser,
                                                             const QByteArray&) {
        return Typed{{"endUser", endUser}, {"caCert", server.certificateFile(IntermediateFile)}};
    }, byIntermediate));
    m_scenarios.insert(IntermediateChain, issuingScenario([](FakeEnrolmentServer& server, const QByteArray& endUser,
                                                              const QByteArray&) {
        return Typed{{"endUser", endUser},
                     {"caCert", server.certificateFile(IntermediateFile)},
                     {"rootCaCert", server.certificateFile(TestCaFile)}};
    }, byIntermediate));
    m_scenarios.insert(NoCaEntries, issuingScenario([](FakeEnrolmentServer&, const QByteArray& endUser,
                                                        const QByteArray&) { return Typed{{"endUser", endUser}}; }));
    // Starts five minutes (300 seconds) ahead; `later` starts three days ahead.
    Issuance ahead;
    ahead.startsIn = 5 * 60;
    m_scenarios.insert(StartsAhead, issuingScenario(withRoot(TestCaFile), ahead));
    Issuance later;
    later.startsIn = 3L * 24 * 3600;
    m_scenarios.insert(StartsLater, issuingScenario(withRoot(TestCaFile), later));

    // What a server sends beside the chain, before or after its root.
    const QString testCa = QStringLiteral("keystead-test-ca");
    const QString foreignCa = QStringLiteral("foreign-ca");
    // From three years ago until a day ago.
    const long expiredStart = -3L * 365 * 24 * 3600;
    const long expiredEnd = -24L * 3600;
    // expiredRootCopy has the test CA certify its own name and key, expired; expiredCross has the
    // foreign CA certify them, expired.
    const auto expiredRootCopy = [=](FakeEnrolmentServer& server) {
        return server.authorityCertificate(testCa, testCa, expiredStart, expiredEnd);
    };
    const auto expiredCross = [=](FakeEnrolmentServer& server) {
        return server.authorityCertificate(testCa, foreignCa, expiredStart, expiredEnd);
    };
    m_scenarios.insert(ExpiredRootOnly, issuingScenario([=](FakeEnrolmentServer& server, const QByteArray& endUser,
                                                             const QByteArray&) {
        return Typed{{"endUser", endUser}, {"rootCaCert", expiredRootCopy(server)}};
    }));
    m_scenarios.insert(ExpiredRootCopy, issuingScenario([=](FakeEnrolmentServer& server, const QByteArray& endUser,
                                                             const QByteArray&) {
        return Typed{{"endUser", endUser},
                     {"rootCaCert", expiredRootCopy(server)},
                     {"rootCaCert", server.certificateFile(TestCaFile)}};
    }));
    m_scenarios.insert(ExpiredCrossCertificate, issuingScenario([=](FakeEnrolmentServer& server,
                                                                     const QByteArray& endUser, const QByteArray&) {
        return Typed{{"endUser", endUser},
                     {"caCert", expiredCross(server)},
                     {"rootCaCert", server.certificateFile(TestCaFile)}};
    }));
    m_scenarios.insert(SecondRoot, issuingScenario([](FakeEnrolmentServer& server, const QByteArray& endUser,
                                                       const QByteArray&) {
        return Typed{{"endUser", endUser},
                     {"rootCaCert", server.certificateFile(ForeignCaFile)},
                     {"rootCaCert", server.certificateFile(TestCaFile)}};
    }));
    // server.pem is the TLS server's own certificate, sent as a CA certificate that no chain
    // needs.
    m_scenarios.insert(UnrelatedCertificate, issuingScenario([](FakeEnrolmentServer& server,
                                                                 const QByteArray& endUser, const QByteArray&) {
        return Typed{{"endUser", endUser},
                     {"caCert", server.certificateFile(QStringLiteral("server.pem"))},
                     {"rootCaCert", server.certificateFile(TestCaFile)}};
    }));
    m_scenarios.insert(IntermediateAndExpiredCross,
                       issuingScenario([=](FakeEnrolmentServer& server, const QByteArray& endUser, const QByteArray&) {
                           return Typed{{"endUser", endUser},
                                        {"caCert", server.certificateFile(IntermediateFile)},
                                        {"caCert", expiredCross(server)}};
                       }, byIntermediate));
    m_scenarios.insert(RootWithoutIntermediate, issuingScenario(withRoot(TestCaFile), byIntermediate));
    const QString intermediateCa = QStringLiteral("keystead-test-intermediate");
    // intermediateFrom(startsIn) makes a fresh intermediate certified by the test CA, valid from
    // startsIn seconds from now for a year.
    const auto intermediateFrom = [=](long startsIn) {
        return [=](FakeEnrolmentServer& server, const QByteArray& endUser, const QByteArray&) {
            return Typed{{"endUser", endUser},
                         {"caCert", server.authorityCertificate(intermediateCa, testCa, startsIn, 365L * 24 * 3600)},
                         {"rootCaCert", server.certificateFile(TestCaFile)}};
        };
    };
    // The end-user certificate starts an hour ago, while its intermediate starts ten minutes
    // ahead.
    Issuance backdated = byIntermediate;
    backdated.startsIn = -3600;
    m_scenarios.insert(CaAheadOfTheClock, issuingScenario(intermediateFrom(10 * 60), backdated));
    m_scenarios.insert(CaStartsLater, issuingScenario(intermediateFrom(2L * 24 * 3600), byIntermediate));
    m_scenarios.insert(NamesakesBeforeExpiredChain,
                       issuingScenario([=](FakeEnrolmentServer& server, const QByteArray& endUser, const QByteArray&) {
                           Typed typed{{"endUser", endUser}};
                           // 1100 namesakes of the intermediate, each with its own 4096-bit RSA
                           // key, come before the expired real intermediate and the root.
                           for (const QByteArray& namesake : server.costlyNamesakes(intermediateCa, 1100)) {
                               typed.append({"caCert", namesake});
                           }
                           typed.append({"caCert", server.authorityCertificate(intermediateCa, testCa, expiredStart,
                                                                               expiredEnd)});
                           typed.append({"rootCaCert", server.certificateFile(TestCaFile)});
                           return typed;
                       }, byIntermediate));
    m_scenarios.insert(BridgeToForeignRoot,
                       issuingScenario([=](FakeEnrolmentServer& server, const QByteArray& endUser, const QByteArray&) {
                           // The test CA certified by the foreign CA, valid from a minute ago for
                           // twenty years, links the intermediate to the foreign root.
                           return Typed{{"endUser", endUser},
                                        {"caCert", server.certificateFile(IntermediateFile)},
                                        {"caCert", server.authorityCertificate(testCa, foreignCa, -60,
                                                                               20L * 365 * 24 * 3600)},
                                        {"rootCaCert", server.certificateFile(ForeignCaFile)}};
                       }, byIntermediate));
    // Starts in two days but ends in one, so notAfter comes before notBefore.
    Issuance backwards;
    backwards.startsIn = 2L * 24 * 3600;
    backwards.endsIn = 24L * 3600;
    m_scenarios.insert(NeverValidCertificate, issuingScenario(withRoot(TestCaFile), backwards));
    Issuance farAhead;
    // Fixed dates: issue() uses them over startsIn and endsIn when both are valid.
    farAhead.startsAt = QDateTime(QDate(9999, 1, 1), QTime(12, 0), Qt::UTC);
    farAhead.endsAt = QDateTime(QDate(9999, 12, 31), QTime(12, 0), Qt::UTC);
    m_scenarios.insert(StartsIn9999, issuingScenario(withRoot(TestCaFile), farAhead));
    m_scenarios.insert(TakenUnanswered, [](FakeEnrolmentServer& server, const Request& request) {
        // The server acts on the request; its answer never reaches the client.
        server.goodReply(request);
        Reply reply;
        reply.close = true;
        return reply;
    });
    // A successful GetRequestData answer carries the order's personal data as stored, without the
    // ncaKeyPairId item that personalDataWithKeyPair would add.
    m_scenarios.insert(UnnamedKeyPair, [](FakeEnrolmentServer& server, const Request& request) {
        Reply reply = server.goodReply(request);
        const Order* order = server.orderWithId(request.field(QStringLiteral("reqid")));
        if (request.action == QLatin1String("GetRequestData") && order != nullptr && !reply.body.contains("<code>")) {
            reply.body = enrolmentReply(order->personalData);
        }
        return reply;
    });
    // Five MiB of 'A' inside an otherwise well-formed envelope; the gzip scenario sends the same
    // body compressed.
    const QByteArray oversized = enrolmentReply("<filler>" + QByteArray(5 * OneMiB, 'A') + "</filler>");
    m_scenarios.insert(OversizedBody, fixed(200, oversized));
    m_scenarios.insert(OversizedGzipBody, [oversized](FakeEnrolmentServer&, const Request&) {
        Reply reply;
        reply.body = oversized;
        reply.gzip = true;
        return reply;
    });
    m_scenarios.insert(OversizedFault, [](FakeEnrolmentServer&, const Request&) {
        // Two MiB of 'F' in all: one in the fault string and one in the detail.
        const QByteArray text(OneMiB, 'F');
        Reply reply;
        reply.status = 500;
        reply.body = "<env:Envelope xmlns:env=\"" + SoapProtocol::EnvelopeNamespace +
                     "\"><env:Body><env:Fault><faultcode>env:Server</faultcode><faultstring>" + text +
                     "</faultstring><detail><st:messages xmlns:st=\"urn:fake\">" + text +
                     "</st:messages></detail></env:Fault><statement>" + SoapProtocol::ApprovalStatement.toLatin1() +
                     "</statement></env:Body></env:Envelope>";
        return reply;
    });
    m_scenarios.insert(TrickleBody, [](FakeEnrolmentServer& server, const Request& request) {
        Reply reply = server.goodReply(request);
        // answer() sends the whole response one byte every 100 ms.
        reply.trickleMs = 100;
        return reply;
    });
    m_scenarios.insert(UnsizedBody, [](FakeEnrolmentServer& server, const Request& request) {
        Reply reply = server.goodReply(request);
        // No Content-Length: the body ends only when the connection closes.
        reply.withoutLength = true;
        return reply;
    });
    // 200,000 nested <a> elements and their closing tags inside the response.
    m_scenarios.insert(DeepNesting, fixed(200, enrolmentReply(QByteArray("<a>").repeated(200000) +
                                                               QByteArray("</a>").repeated(200000))));
    m_scenarios.insert(Redirect302, [](FakeEnrolmentServer& server, const Request&) {
        Reply reply;
        reply.status = 302;
        // The Location header points back to this server, at /elsewhere.
        reply.headers.append(qMakePair(QByteArray("Location"), server.url(QStringLiteral("/elsewhere")).toLatin1()));
        reply.body = "<html><body>Moved</body></html>";
        return reply;
    });
    m_scenarios.insert(FaultWithOverride,
                       fixed(500, faultReply(QStringLiteral("Maintenance ") + QChar(0x202E) + QString(100000, 'F'))));
    m_scenarios.insert(LongReasonPhrase, [](FakeEnrolmentServer&, const Request&) {
        Reply reply;
        reply.status = 503;
        // A reason phrase holding a control sequence and 2000 'R's; answer() sends it in place of
        // reasonPhrase's.
        reply.reason = "Unavailable \x1b[2J" + QByteArray(2000, 'R');
        return reply;
    });
    // An answer that ends with the connection where `cut` says, without a Content-Length.
    const auto cutShort = [](const QString& action, std::function<int(const QByteArray&)> cut) {
        return [action, cut](FakeEnrolmentServer& server, const Request& request) {
            Reply reply = server.goodReply(request);
            // Only successful answers to the named action are cut; error bodies, which carry
            // <code>, go out whole.
            if (request.action == action && !reply.body.contains("<code>")) {
                reply.body.truncate(cut(reply.body));
                reply.withoutLength = true;
            }
            return reply;
        };
    };
    m_scenarios.insert(CutPersonalData, cutShort(QStringLiteral("GetRequestData"), [](const QByteArray& body) {
        // Cut just after the first </item>, whose length is the 7.
        return body.indexOf("</item>") + 7;
    }));
    m_scenarios.insert(CutInCertificate, cutShort(ImportAction, [](const QByteArray& body) {
        const int start = body.indexOf("<certificate type=\"endUser\">");
        // Cut halfway between the end-user certificate's opening tag and its </certificate>.
        return start + (body.indexOf("</certificate>", start) - start) / 2;
    }));
    m_scenarios.insert(CutAfterCertificate, cutShort(ImportAction, [](const QByteArray& body) {
        // Cut right after that certificate's </certificate>, 14 characters long.
        return body.indexOf("</certificate>", body.indexOf("<certificate type=\"endUser\">")) + 14;
    }));
    m_scenarios.insert(ManyEmptyEntries, [](FakeEnrolmentServer& server, const Request& request) {
        Reply reply = server.goodReply(request);
        if (request.action == ImportAction) {
            // 5000 empty <e/> elements at the start of the chain, before the real certificates.
            reply.body.replace("<certificateChain>",
                               "<certificateChain>" + QByteArray("<e/>").repeated(5000));
        }
        return reply;
    });
}

// Pads a good answer with an XML comment before the envelope's closing tag so that the body
// reaches `bytes`.
FakeEnrolmentServer::Scenario FakeEnrolmentServer::paddedAnswer(int bytes, bool withoutLength, int chunkBytes)
{
    return [bytes, withoutLength, chunkBytes](FakeEnrolmentServer& server, const Request& request) {
        Reply reply = server.goodReply(request);
        const QByteArray end = "</soapenv:Envelope>";
        // The 7 is the comment's own "<!--" and "-->": a 600-byte body padded to 1000 gets 393
        // '='. A body already that large, or not ending in </soapenv:Envelope> such as a SOAP
        // fault, goes out as it is.
        const int padding = bytes - reply.body.size() - 7;
        if (padding > 0 && reply.body.endsWith(end)) {
            reply.body.insert(reply.body.size() - end.size(), "<!--" + QByteArray(padding, '=') + "-->");
        }
        reply.withoutLength = withoutLength;
        // chunkBytes above 0 makes answer() send the body chunked, with no Content-Length.
        reply.chunkBytes = chunkBytes;
        return reply;
    };
}

FakeEnrolmentServer::Scenario FakeEnrolmentServer::issuingScenario(ChainMaker chain, const Issuance& how)
{
    // Only a successful ImportPKCS10 answer is replaced. goodReply has already issued and
    // discarded its own certificate; issue() makes another as `how` says, and `chain` builds the
    // entries around it.
    return [chain = std::move(chain), how](FakeEnrolmentServer& server, const Request& request) {
        Reply reply = server.goodReply(request);
        if (request.action != ImportAction || reply.body.contains("<code>")) {
            return reply;
        }
        const QByteArray p10 = request.field(QStringLiteral("pkcs10")).toLatin1();
        reply.body = enrolmentReply(chainPayload(chain(server, server.issue(p10, how), p10)));
        return reply;
    };
}

QString FakeEnrolmentServer::testPkiFile(const QString& name)
{
    // The folder comes from a compile-time definition.
    return QStringLiteral(KEYSTEAD_TEST_PKI_DIR "/") + name;
}

QString FakeEnrolmentServer::pkiFile(const QString& name) const
{
    // A folder set for this server takes the place of the test PKI folder.
    return m_pkiFolder.isEmpty() ? testPkiFile(name) : m_pkiFolder + QLatin1Char('/') + name;
}

QByteArray FakeEnrolmentServer::pkiBytes(const QString& name) const
{
    const auto made = m_madeFiles.constFind(name);
    // Files that caLine made in memory win over files on disk with the same name.
    return made != m_madeFiles.cend() ? *made : readFile(pkiFile(name));
}

FakeEnrolmentServer::Identity FakeEnrolmentServer::testCaServer()
{
    return {testPkiFile(QStringLiteral("server.pem")), testPkiFile(QStringLiteral("server.key"))};
}

FakeEnrolmentServer::Identity FakeEnrolmentServer::foreignCaServer()
{
    return {testPkiFile(QStringLiteral("foreign-server.pem")), testPkiFile(QStringLiteral("foreign-server.key"))};
}

bool FakeEnrolmentServer::start(const Identity& identity, quint16 port)
{
    // A missing file gives an empty array and so a null certificate or key, which stops the start.
    m_certificate = QSslCertificate(readFile(identity.certificate), QSsl::Pem);
    const QByteArray key = readFile(identity.key);
    // The key is read as EC first and as RSA if that fails.
    m_key = QSslKey(key, QSsl::Ec, QSsl::Pem);
    if (m_key.isNull()) {
        m_key = QSslKey(key, QSsl::Rsa, QSsl::Pem);
    }
    if (m_certificate.isNull() || m_key.isNull()) {
        return false;
    }
    return listen(QHostAddress::LocalHost, port);
}

QString FakeEnrolmentServer::url(const QString& path) const
{
    return QStringLiteral("https://localhost:%1%2").arg(serverPort()).arg(path);
}

void FakeEnrolmentServer::addScenario(const QString& name, const Scenario& scenario)
{
    m_scenarios.insert(name, scenario);
}

void FakeEnrolmentServer::useScenario(const QString& name)
{
    // Choosing a default drops every per-action choice, so useScenario(action, name) must follow
    // it.
    m_defaultScenario = name;
    m_actionScenarios.clear();
}

void FakeEnrolmentServer::useScenario(const QString& action, const QString& name)
{
    // Overrides the default for requests with this action only, until the next useScenario(name).
    m_actionScenarios.insert(action, name);
}

void FakeEnrolmentServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    // Accepts TLS 1.2 and later, and asks the client for no certificate.
    socket->setProtocol(QSsl::TlsV1_2OrLater);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);

    auto buffer = std::make_shared<QByteArray>();
    // Bytes gather per connection until a whole request parses. The buffer is then cleared and the
    // request answered, and answer() ends the connection after any answer it sends.
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        Request request;
        if (parseRequest(*buffer, &request)) {
            buffer->clear();
            answer(socket, request);
        }
    });
    // The handshake starts only after the handlers are connected.
    socket->startServerEncryption();
}

bool FakeEnrolmentServer::connectionsClosed() const
{
    // Only direct-child sockets that still exist are checked, because a disconnected one deletes
    // itself later. With none left the answer is true.
    const QList<QSslSocket*> sockets = findChildren<QSslSocket*>(QString(), Qt::FindDirectChildrenOnly);
    return std::all_of(sockets.begin(), sockets.end(), [](const QSslSocket* socket) {
        return socket->state() == QAbstractSocket::UnconnectedState;
    });
}

void FakeEnrolmentServer::answer(QSslSocket* socket, const Request& request)
{
    // Every request is recorded and signalled before its scenario runs, whatever the answer.
    m_requests.append(request);
    emit requestReceived();

    // The action's own scenario comes first, then the default name; a name missing from the table
    // runs Good.
    const Scenario scenario = m_scenarios.value(m_actionScenarios.value(request.action, m_defaultScenario),
                                                m_scenarios.value(Good));
    const Reply reply = scenario(*this, request);
    // Silent, close and reset are checked in that order, and none of them sends an HTTP answer.
    if (reply.silent) {
        return;
    }
    if (reply.close) {
        socket->disconnectFromHost();
        return;
    }
    if (reply.reset) {
        // A linger time of zero makes the close a reset.
        const linger abortive{1, 0};
        ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive,
                     sizeof abortive);
        socket->abort();
        return;
    }
    // If compression fails the body is empty, and Content-Length then says 0.
    const QByteArray body = reply.gzip ? gzipped(reply.body) : reply.body;
    const bool chunked = reply.chunkBytes > 0;
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                          (reply.reason.isEmpty() ? reasonPhrase(reply.status) : reply.reason) +
                          "\r\nContent-Type: " + SoapProtocol::ContentType + "\r\n";
    if (chunked) {
        response += "Transfer-Encoding: chunked\r\n";
    } else if (!reply.withoutLength) {
        response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    response += "Connection: close\r\n";
    if (reply.gzip) {
        response += "Content-Encoding: gzip\r\n";
    }
    for (const auto& header : reply.headers) {
        response += header.first + ": " + header.second + "\r\n";
    }
    response += "\r\n";
    if (chunked) {
        // Each chunk is its size in hex, CRLF, the bytes and CRLF. A 300-byte body with chunkBytes
        // 128 goes as chunks of size 80, 80 and 2c in hex, then the zero chunk.
        for (int at = 0; at < body.size(); at += reply.chunkBytes) {
            const QByteArray chunk = body.mid(at, reply.chunkBytes);
            response += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        }
        response += "0\r\n\r\n";
    } else {
        response += body;
    }
    if (reply.trickleMs > 0) {
        // A byte at a time until the client gives up; the timer goes with the socket.
        auto* trickle = new QTimer(socket);
        auto sent = std::make_shared<int>(0);
        connect(trickle, &QTimer::timeout, socket, [socket, response, sent] {
            // After the last byte the timer still fires but writes nothing, and the server never
            // closes the connection.
            if (*sent < response.size()) {
                socket->write(response.mid((*sent)++, 1));
            }
        });
        trickle->start(reply.trickleMs);
        return;
    }
    // A delay of 0 still waits for the event loop; disconnectFromHost closes only after the
    // pending bytes are written.
    QTimer::singleShot(reply.delayMs, socket, [socket, response] {
        socket->write(response);
        socket->disconnectFromHost();
    });
}

FakeEnrolmentServer::Reply FakeEnrolmentServer::orderError(const Request& request, bool unknownId) const
{
    Reply reply;
    // unknownId picks the not-found code, otherwise the wrong-password code, each in the form of
    // the service the action belongs to.
    if (request.action == AttributeAction) {
        reply.body = attributeServiceReply(unknownId ? "<code>00001</code><message>RequestID not found</message>"
                                                     : "<code>00002</code><message>Password is wrong</message>");
        return reply;
    }
    reply.body = enrolmentErrorReply(request.action, unknownId ? QStringLiteral("ERR00024") : QStringLiteral("ERR00023"));
    return reply;
}

FakeEnrolmentServer::Order* FakeEnrolmentServer::orderWithId(const QString& requestId)
{
    // m_order is searched first, then m_moreOrders in order. The pointer is only good until those
    // lists change.
    if (requestId == m_order.requestId) {
        return &m_order;
    }
    for (Order& order : m_moreOrders) {
        if (requestId == order.requestId) {
            return &order;
        }
    }
    return nullptr;
}

FakeEnrolmentServer::Reply FakeEnrolmentServer::goodReply(const Request& request)
{
    Reply reply;
    // The attribute service sends its request id and password in Base64. The enrolment actions
    // send reqid as plain text, with their pass phrases in Base64.
    if (request.action == AttributeAction) {
        Order* order = orderWithId(request.decodedField(QStringLiteral("requestID")));
        if (order == nullptr) {
            return orderError(request, true);
        }
        if (!acceptsPassword(*order, request.decodedField(QStringLiteral("password")))) {
            return orderError(request, false);
        }
        QByteArray list;
        for (const QByteArray& certificate : order->attributeCertificates) {
            list += "<attributeCertificate>" + certificate.toBase64() + "</attributeCertificate>";
        }
        reply.body = attributeServiceReply("<obterCertsAttr>" + list + "</obterCertsAttr>");
        return reply;
    }

    // An unknown request id gets the not-found error for every enrolment action, before any
    // password is looked at.
    Order* found = orderWithId(request.field(QStringLiteral("reqid")));
    if (found == nullptr) {
        return orderError(request, true);
    }
    Order& order = *found;
    // ImportPKCS10 checks only the personalisation password, and only when the order has one; the
    // order's pass phrase is not asked for.
    if (request.action == QLatin1String("ImportPKCS10")) {
        if (!order.personalisationPassword.isEmpty() &&
            request.decodedField(QStringLiteral("persoPassphrase")) != order.personalisationPassword) {
            return orderError(request, false);
        }
        bool issued = false;
        const QByteArray chain = issueChain(request.field(QStringLiteral("pkcs10")).toLatin1(), &issued);
        // A request that cannot be issued, such as bad Base64 or a bad signature, gets ERR00001.
        reply.body = issued ? enrolmentReply(chain) : enrolmentErrorReply(request.action, QStringLiteral("ERR00001"));
        return reply;
    }
    if (!acceptsPassword(order, request.decodedField(QStringLiteral("passphrase")))) {
        return orderError(request, false);
    }
    if (request.action == QLatin1String("GetRequestData")) {
        reply.body = enrolmentReply(personalDataWithKeyPair(order));
    } else if (request.action == QLatin1String("AssociateKeyPair")) {
        // The key-pair id is saved to the state file when one is kept, and GetRequestData then
        // returns it.
        associateKeyPair(order, request.field(QStringLiteral("keypairid")).toLatin1());
        reply.body = enrolmentReply(QByteArray());
    } else if (request.action == QLatin1String("DefinePasswordAndEmail")) {
        // The new pass phrase is the order's password from now on.
        changePassword(order, request.decodedField(QStringLiteral("newpassphrase")));
        reply.body = enrolmentReply(QByteArray());
    } else if (request.action == QLatin1String("ValidateSignatureTerm") && order.renewsAnIssuedCertificate &&
               !signedWithAnIssuedCertificate(request.field(QStringLiteral("signature")).toLatin1())) {
        // The term is checked only for orders that renew an issued certificate. For the others it
        // passes as a plain success further down.
        reply.body =
            enrolmentErrorReply(request.action, QStringLiteral("ERR00031"),
                                QStringLiteral("The renewal term is signed with a certificate that this "
                                               "server did not issue:"));
    } else if (!request.action.isEmpty()) {
        // Any other named action succeeds with an empty payload.
        reply.body = enrolmentReply(QByteArray());
    } else {
        // No action at all is answered with a 500 fault.
        reply.status = 500;
        reply.body = faultReply(QStringLiteral("Unknown action"));
    }
    return reply;
}

QByteArray FakeEnrolmentServer::personalDataWithKeyPair(const Order& order)
{
    QByteArray data = order.personalData;
    // An order that names a key pair of its own keeps it.
    if (order.keyPairId.isEmpty() || data.contains("\"ncaKeyPairId\"")) {
        return data;
    }
    // A key-pair id "kp1" adds a hidden ncaKeyPairId item holding "a3Ax" just before
    // </noncertificate>.
    data.replace("</noncertificate>",
                 personalField("Key pair", "ncaKeyPairId", "text", "UTF8String", true, order.keyPairId) +
                     "</noncertificate>");
    return data;
}

QByteArray FakeEnrolmentServer::enrolmentReply(const QByteArray& payload)
{
    // Every enrolment answer carries the approval statement before its payload.
    return "<soapenv:Envelope xmlns:soapenv=\"" + SoapProtocol::EnvelopeNamespace +
           "\"><soapenv:Body><response><statement>" + SoapProtocol::ApprovalStatement.toLatin1() + "</statement>" +
           payload + "</response></soapenv:Body></soapenv:Envelope>";
}

QByteArray FakeEnrolmentServer::enrolmentErrorReply(const QString& action, const QString& code,
                                                    const QString& text)
{
    // The text is HTML-escaped so it cannot break the XML around it.
    QByteArray payload =
        "<code>" + code.toUtf8() + "</code><message>" + text.toHtmlEscaped().toUtf8() + "</message>";
    // These two actions report the code and a text that ends in it inside an "error" element.
    if (action == QLatin1String("AssociateKeyPair") || action == QLatin1String("ValidateSignatureTerm")) {
        payload += "<error><errorCode>" + code.toUtf8() + "</errorCode><errorMessage>" +
                   text.toHtmlEscaped().toUtf8() + ' ' + code.toUtf8() + "</errorMessage></error>";
    }
    return enrolmentReply(payload);
}

QByteArray FakeEnrolmentServer::faultReply(const QString& faultString)
{
    // The statement sits after the fault, inside the same body.
    return "<env:Envelope xmlns:env=\"" + SoapProtocol::EnvelopeNamespace +
           "\"><env:Body><env:Fault><faultcode>env:Server</faultcode><faultstring>" + faultString.toUtf8() +
           "</faultstring><detail><st:messages xmlns:st=\"urn:fake\">Service stopped</st:messages></detail>"
           "</env:Fault><statement>" +
           SoapProtocol::ApprovalStatement.toLatin1() + "</statement></env:Body></env:Envelope>";
}

QByteArray FakeEnrolmentServer::attributeServiceReply(const QByteArray& payload)
{
    return "<soapenv:Envelope xmlns:soapenv=\"" + SoapProtocol::EnvelopeNamespace +
           "\"><soapenv:Body><obterCertsAttrResponse>" + payload +
           "</obterCertsAttrResponse></soapenv:Body></soapenv:Envelope>";
}

QByteArray FakeEnrolmentServer::defaultPersonalData()
{
    // The hidden HW_KEYSTORE and ncaIsRenewal 0 items are the ones demoOrders replaces, byte for
    // byte, to make its store and renewal orders.
    return "<certificate>" + personalField("Name", "CN", "CN", "UTF8String", false, "Maria Exemplo") +
           personalField("Organization", "O", "O", "UTF8String", false, "Keystead Tests") +
           personalField("Country", "C", "C", "PrintableString", false, "PT") + "</certificate><noncertificate>" +
           personalField("Key store", "ncaKeystore", "text", "UTF8String", true, "HW_KEYSTORE") +
           personalField("Status", "ncaProductionstatus", "text", "UTF8String", true, "2") +
           personalField("Key size", "ncaKeySize", "text", "UTF8String", true, "2048") +
           personalField("Renewal", "ncaIsRenewal", "text", "UTF8String", true, "0") +
           personalField("Certificate type", "certType", "text", "UTF8String", false, "A3") +
           personalField("E-mail", "email", "text", "UTF8String", false, "maria@example.org") +
           "</noncertificate><ous>" + personalField("Unit", "OU", "OU", "UTF8String", false, "Enrolment") +
           "</ous><sans>" + personalField("E-mail", "email", "emailAddress", "IA5String", false, "maria@example.org") +
           "</sans>";
}

QByteArray FakeEnrolmentServer::certificateFile(const QString& name) const
{
    // The file's first PEM certificate as DER; empty when the file is missing or unreadable.
    const QByteArray pem = pkiBytes(name);
    const BioPtr bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    const X509Ptr certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    return certificate ? derOf(certificate.get()) : QByteArray();
}

QByteArray FakeEnrolmentServer::chainPayload(const QList<QPair<QByteArray, QByteArray>>& typedCertificates)
{
    // {{"endUser", der}} gives <certificateChain><certificate
    // type="endUser">…Base64…</certificate></certificateChain>; an empty list gives only the empty
    // chain element.
    QByteArray payload = "<certificateChain>";
    for (const auto& [type, der] : typedCertificates) {
        payload += "<certificate type=\"" + type + "\">" + der.toBase64() + "</certificate>";
    }
    return payload + "</certificateChain>";
}

QList<FakeEnrolmentServer::DemoOrder> FakeEnrolmentServer::demoOrders()
{
    // Writes items just as defaultPersonalData does, so that replace() below finds them.
    const auto hidden = [](const char* title, const char* name, const QByteArray& value) {
        return personalField(title, name, "text", "UTF8String", true, value);
    };
    const QByteArray enrolment = defaultPersonalData();
    // The document the holder signs: its fields are shown before signing.
    const QByteArray term = "<holder title=\"Holder\" hidden=\"false\">Maria Exemplo</holder>"
                            "<term title=\"Renewal term\" hidden=\"false\">I ask for the renewal of my "
                            "certificate.</term>";

    Order token;
    token.personalData = enrolment;
    DemoOrder renewal{Order(), QStringLiteral("Renewal"),
                      QStringLiteral("renews on the token the certificate that the token enrolment issued")};
    renewal.order.requestId = QStringLiteral("10-2345-6789");
    renewal.order.password = QStringLiteral("renewal-pw");
    // Sets the renewal item to 1 and appends the Base64 of the term the holder signs. replace()
    // changes nothing if the item's text differs by a single byte.
    renewal.order.personalData = QByteArray(enrolment).replace(hidden("Renewal", "ncaIsRenewal", "0"),
                                                               hidden("Renewal", "ncaIsRenewal", "1")) +
                                 "<docToSign>" + term.toBase64() + "</docToSign>";
    renewal.order.renewsAnIssuedCertificate = true;
    DemoOrder store{Order(), QStringLiteral("Self enrollment"),
                    QStringLiteral("enrols into the user's software store and offers a .p12 file")};
    store.order.requestId = QStringLiteral("10-3456-7890");
    store.order.password = QStringLiteral("store-pw");
    // The software-store order differs from the token one only in its key store.
    store.order.personalData = QByteArray(enrolment).replace(
        hidden("Key store", "ncaKeystore", "HW_KEYSTORE"), hidden("Key store", "ncaKeystore", "SW_KEYSTORE"));
    return {
        {token, QStringLiteral("Self enrollment"), QStringLiteral("enrols onto a token")}, renewal, store};
}

void FakeEnrolmentServer::holdDemoOrders()
{
    // The first demo order becomes m_order and the rest take the place of m_moreOrders.
    // keepStateIn writes into the orders held at its call, so it must follow this.
    const QList<DemoOrder> orders = demoOrders();
    m_order = orders.first().order;
    m_moreOrders.clear();
    for (int i = 1; i < orders.size(); ++i) {
        m_moreOrders.append(orders.at(i).order);
    }
}

const FakeEnrolmentServer::Order* FakeEnrolmentServer::findOrder(const QString& requestId) const
{
    // orderWithId changes nothing, so the const_cast only lets the const lookup share it.
    return const_cast<FakeEnrolmentServer*>(this)->orderWithId(requestId);
}

bool FakeEnrolmentServer::acceptsPassword(Order& order, const QString& given)
{
    // A plain password, or neither a password nor a digest, is compared directly, so an empty
    // password matches an empty answer.
    if (!order.password.isEmpty() || order.passwordDigest.isEmpty()) {
        return given == order.password;
    }
    // Known again once given: the digest is slow to check on purpose.
    if (!OrderStateFile::matches(order.passwordDigest, given)) {
        return false;
    }
    // Once the digest has matched, the plain text is kept, so later calls compare directly without
    // the slow check.
    order.password = given;
    return true;
}

void FakeEnrolmentServer::changePassword(Order& order, const QString& password)
{
    order.password = password;
    // Without a state file no digest is made and nothing is saved.
    if (m_statePath.isEmpty()) {
        return;
    }
    // The digest is saved with the plain text beside it, so this run keeps comparing directly.
    order.passwordDigest = OrderStateFile::digest(password);
    saveState();
}

void FakeEnrolmentServer::associateKeyPair(Order& order, const QByteArray& keyPairId)
{
    order.keyPairId = keyPairId;
    saveState();
}

QString FakeEnrolmentServer::keepStateIn(const QString& path)
{
    // Reads saved digests and key-pair ids into the orders held now. Success returns an empty
    // string; otherwise a message says where the file went.
    m_statePath = path;
    OrderStateFile::Entries entries;
    QString problem;
    if (!OrderStateFile::read(path, &entries, &problem)) {
        // An earlier ".damaged" file is removed first, so that the rename can succeed.
        const QString aside = path + QStringLiteral(".damaged");
        QFile::remove(aside);
        const bool moved = QFile::rename(path, aside);
        return moved ? QStringLiteral(
                           "The orders' state in %1 cannot be read (%2). It was moved to %3, and the "
                           "orders start as they were made.")
                           .arg(path, problem, aside)
                     : QStringLiteral(
                           "The orders' state in %1 cannot be read (%2), nor moved aside; the orders "
                           "start as they were made, and their next change replaces it.")
                           .arg(path, problem);
    }
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        Order* order = orderWithId(entry.key());
        // An order this server does not hold (any more) is forgotten at the next change.
        if (order == nullptr) {
            continue;
        }
        if (!entry->passwordDigest.isEmpty()) {
            // A restored digest replaces the plain password, so acceptsPassword checks the digest
            // until the password is given once.
            order->passwordDigest = entry->passwordDigest;
            order->password.clear();
        }
        order->keyPairId = entry->keyPairId;
    }
    return {};
}

void FakeEnrolmentServer::saveState() const
{
    if (m_statePath.isEmpty()) {
        return;
    }
    // Only orders with a digest or a key-pair id are written, and the whole file is replaced each
    // time.
    OrderStateFile::Entries entries;
    const auto keep = [&entries](const Order& order) {
        if (!order.passwordDigest.isEmpty() || !order.keyPairId.isEmpty()) {
            entries.insert(order.requestId, {order.passwordDigest, order.keyPairId});
        }
    };
    keep(m_order);
    for (const Order& order : m_moreOrders) {
        keep(order);
    }
    const int error = OrderStateFile::write(m_statePath, entries);
    if (error != 0) {
        qWarning("The orders' state cannot be written to %s: %s", qPrintable(m_statePath),
                 qPrintable(FileWriter::cause(error)));
    }
}

bool FakeEnrolmentServer::signedWithAnIssuedCertificate(const QByteArray& signedTermBase64) const
{
    const QByteArray der = QByteArray::fromBase64(signedTermBase64);
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    const CmsContentInfoPtr term(d2i_CMS_ContentInfo(nullptr, &data, der.size()));
    // The signer must chain to the test CA read from the PKI folder itself; caLine's in-memory
    // files are not consulted. Any failure to parse counts as not issued.
    const QByteArray caPem = readFile(pkiFile(QStringLiteral("keystead-test-ca.pem")));
    const BioPtr caBio(BIO_new_mem_buf(caPem.constData(), caPem.size()));
    const X509Ptr ca(PEM_read_bio_X509(caBio.get(), nullptr, nullptr, nullptr));
    const X509StorePtr trusted(X509_STORE_new());
    if (!term || !ca || !trusted || X509_STORE_add_cert(trusted.get(), ca.get()) != 1) {
        return false;
    }
    // The term is Base64 text signed as it stands; the signer's certificate travels with it.
    return CMS_verify(term.get(), nullptr, trusted.get(), nullptr, nullptr, CMS_BINARY) == 1;
}

QByteArray FakeEnrolmentServer::issueChain(const QByteArray& requestBase64, bool* issued) const
{
    // An empty certificate from issue() means nothing was issued, and the caller answers with an
    // error.
    const QByteArray endUser = issue(requestBase64);
    *issued = !endUser.isEmpty();
    if (!*issued) {
        return {};
    }
    return chainPayload({{"endUser", endUser}, {"rootCaCert", certificateFile(TestCaFile)}});
}

QByteArray FakeEnrolmentServer::authorityCertificate(const QString& subjectCa, const QString& issuerCa,
                                                     long startsIn, long endsIn, const QString& commonName) const
{
    const QByteArray subjectPem = pkiBytes(subjectCa + QStringLiteral(".pem"));
    const QByteArray issuerPem = pkiBytes(issuerCa + QStringLiteral(".pem"));
    const QByteArray issuerKeyPem = pkiBytes(issuerCa + QStringLiteral(".key"));
    const BioPtr subjectBio(BIO_new_mem_buf(subjectPem.constData(), subjectPem.size()));
    const BioPtr issuerBio(BIO_new_mem_buf(issuerPem.constData(), issuerPem.size()));
    const BioPtr issuerKeyBio(BIO_new_mem_buf(issuerKeyPem.constData(), issuerKeyPem.size()));
    const X509Ptr subject(PEM_read_bio_X509(subjectBio.get(), nullptr, nullptr, nullptr));
    const X509Ptr issuer(PEM_read_bio_X509(issuerBio.get(), nullptr, nullptr, nullptr));
    const EvpPkeyPtr issuerKey(PEM_read_bio_PrivateKey(issuerKeyBio.get(), nullptr, nullptr, nullptr));
    const X509Ptr certificate(X509_new());
    if (!subject || !issuer || !issuerKey || !certificate) {
        return {};
    }
    // Each call draws a random serial, so two certificates made alike still differ.
    uint64_t serial = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
    X509_set_version(certificate.get(), 2);
    // The shift leaves a serial below 2^63.
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate.get()), serial >> 1);
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer.get()));
    X509_set_subject_name(certificate.get(), X509_get_subject_name(subject.get()));
    // A common name replaces the subject with O=keystead tests and that CN. For a self-issued one,
    // where both CA names match, the issuer name changes too, so it still names itself.
    if (!commonName.isEmpty()) {
        const std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> name(X509_NAME_new(), X509_NAME_free);
        const QByteArray utf8 = commonName.toUtf8();
        if (!name ||
            X509_NAME_add_entry_by_txt(name.get(), "O", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>("keystead tests"), -1, -1, 0) != 1 ||
            // As a UTF8String of its own: longer than the 64 characters a common name should have,
            // as a server may send it.
            X509_NAME_add_entry_by_txt(name.get(), "CN", V_ASN1_UTF8STRING,
                                       reinterpret_cast<const unsigned char*>(utf8.constData()), utf8.size(), -1,
                                       0) != 1) {
            return {};
        }
        X509_set_subject_name(certificate.get(), name.get());
        if (subjectCa == issuerCa) {
            X509_set_issuer_name(certificate.get(), name.get());
        }
    }
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), startsIn);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), endsIn);
    // The subject CA's own public key, so anything that CA signed verifies under the new
    // certificate.
    X509_set_pubkey(certificate.get(), X509_get0_pubkey(subject.get()));
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer.get(), certificate.get(), nullptr, nullptr, 0);
    // Unlike caCertificate, no authority key identifier is added.
    if (!addExtensions(certificate.get(), &context,
                       {{NID_basic_constraints, "critical,CA:TRUE"},
                        {NID_key_usage, "critical,keyCertSign,cRLSign"},
                        {NID_subject_key_identifier, "hash"}})) {
        return {};
    }
    if (X509_sign(certificate.get(), issuerKey.get(), EVP_sha256()) <= 0) {
        return {};
    }
    return derOf(certificate.get());
}

QList<QByteArray> FakeEnrolmentServer::namesakes(const QString& ca, int count) const
{
    // A small key: only its kind must match the signatures it is checked against.
    const EvpPkeyPtr key(EVP_RSA_gen(1024));
    // Self-signed CA copies of the CA's name, valid for a year, all carrying one freshly made
    // 1024-bit RSA key.
    return selfSignedCopies(certificateFromPem(pkiBytes(ca + QStringLiteral(".pem"))).get(), key.get(), count,
                            "critical,CA:TRUE", 365L * 24 * 3600);
}

QList<QByteArray> FakeEnrolmentServer::namesakes(const QString& ca, int count,
                                                 const std::function<EvpPkeyPtr(int)>& keyOf) const
{
    // One fresh P-256 key, held by nothing else, signs every copy, while each copy carries the key
    // that keyOf gives.
    const EvpPkeyPtr signer(EVP_EC_gen("P-256"));
    return namedCopies(certificateFromPem(pkiBytes(ca + QStringLiteral(".pem"))).get(), signer.get(), count,
                       "critical,CA:TRUE", 365L * 24 * 3600, keyOf);
}

QList<QByteArray> FakeEnrolmentServer::costlyNamesakes(const QString& ca, int count) const
{
    // A new 4096-bit RSA key for each copy, so that checking any of them costs a full 4096-bit
    // verification.
    return namesakes(ca, count, [](int) { return HostileKeys::rsa(4096, HostileKeys::Exponent::Usual); });
}

namespace {

// What one of costlyNamesakes() costs the chain search at least: looked at, read whole, its key's
// check of the issued certificate; and what its bytes (some KiB, read and hashed) may add.
long costlyNamesakeTicks()
{
    const EvpPkeyPtr key = HostileKeys::rsa(4096, HostileKeys::Exponent::Usual);
    return SignatureCost::LookTicks + SignatureCost::ReadTicks + SignatureCost::ofKey(key.get());
}

// The chain search's whole budget: its most signature checks times the cost of one check.
constexpr long SearchBudgetTicks = IssuedChain::MaxSignatureChecks * SignatureCost::CheckTicks;

} // namespace

// 1024 ticks are left for the real chain, and each namesake also counts twice the cost of 4096
// bytes. The quotient is rounded down, so this many fit within the budget.
int FakeEnrolmentServer::costlyNamesakesWithin()
{
    // The chain of two CAs costs far less than a thousand ticks.
    return static_cast<int>((SearchBudgetTicks - 1024) / (costlyNamesakeTicks() + 2 * SignatureCost::ofBytes(4096)));
}

int FakeEnrolmentServer::costlyNamesakesBeyond()
{
    // One more than the budget holds when each namesake is counted only at its least cost.
    return static_cast<int>(SearchBudgetTicks / costlyNamesakeTicks()) + 1;
}

QByteArray FakeEnrolmentServer::reissued(const QString& subjectCa, const QString& issuerCa,
                                         const CaMaking& making) const
{
    // Same subject name and key as the stored CA, newly signed by the issuer CA as `making` says,
    // with a random serial.
    const X509Ptr subject = certificateFromPem(pkiBytes(subjectCa + QStringLiteral(".pem")));
    const X509Ptr issuer = certificateFromPem(pkiBytes(issuerCa + QStringLiteral(".pem")));
    const EvpPkeyPtr issuerKey = keyFromPem(pkiBytes(issuerCa + QStringLiteral(".key")));
    if (!subject || !issuer || !issuerKey) {
        return {};
    }
    uint64_t serial = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
    // The shift leaves a serial below 2^63.
    const X509Ptr certificate = caCertificate(X509_get_subject_name(subject.get()), X509_get0_pubkey(subject.get()),
                                              issuer.get(), issuerKey.get(), making, serial >> 1);
    return certificate ? derOf(certificate.get()) : QByteArray();
}

QList<QByteArray> FakeEnrolmentServer::caLine(const QString& name, const QVector<CaMaking>& line, const QString& top)
{
    // Makes line.size() levels of CA. Level 1 is issued by `top` unless self-signed, and each
    // later level by the one before. Any failure returns an empty list, though files stored for
    // earlier levels stay.
    QList<QByteArray> made;
    QString issuerName = top;
    for (int level = 1; level <= line.size(); ++level) {
        const CaMaking& making = line.at(level - 1);
        // Each level gets a fresh EC key on making.curve, shared by all its copies, and the
        // subject O=keystead tests, CN "name level".
        const EvpPkeyPtr key(EVP_EC_gen(making.curve));
        const std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> subject(X509_NAME_new(), X509_NAME_free);
        const QByteArray commonName = QStringLiteral("%1 %2").arg(name).arg(level).toUtf8();
        if (!key || !subject ||
            X509_NAME_add_entry_by_txt(subject.get(), "O", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>("keystead tests"), -1, -1,
                                       0) != 1 ||
            X509_NAME_add_entry_by_txt(subject.get(), "CN", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(commonName.constData()), -1, -1,
                                       0) != 1) {
            return {};
        }
        // A self-signed level reads no issuer files, and caCertificate then signs with the level's
        // own key.
        const X509Ptr issuer =
            making.selfSigned ? X509Ptr() : certificateFromPem(pkiBytes(issuerName + QStringLiteral(".pem")));
        const EvpPkeyPtr issuerKey =
            making.selfSigned ? EvpPkeyPtr() : keyFromPem(pkiBytes(issuerName + QStringLiteral(".key")));
        if (!making.selfSigned && (!issuer || !issuerKey)) {
            return {};
        }
        X509Ptr first;
        for (int copy = 0; copy < making.copies; ++copy) {
            // Serial is level + 1000 × copy: level 2 gives 2, 1002, 2002.
            X509Ptr certificate =
                caCertificate(subject.get(), key.get(), making.selfSigned ? nullptr : issuer.get(), issuerKey.get(),
                              making, static_cast<uint64_t>(level) + 1000 * static_cast<uint64_t>(copy));
            if (!certificate) {
                return {};
            }
            QByteArray der = derOf(certificate.get());
            // The last byte of the DER is the signature's own.
            if (making.spoiltSignature) {
                // Only the DER sent out is spoilt; `first`, which gets stored, keeps its good
                // signature.
                der[der.size() - 1] = static_cast<char>(der.at(der.size() - 1) ^ 0x01);
            }
            made.append(der);
            // The first copy's certificate and key become this level's stored files.
            if (!first) {
                first = std::move(certificate);
            }
        }
        const BioPtr pem(BIO_new(BIO_s_mem()));
        const BioPtr keyPem(BIO_new(BIO_s_mem()));
        if (!first || !pem || !keyPem || PEM_write_bio_X509(pem.get(), first.get()) != 1 ||
            PEM_write_bio_PrivateKey(keyPem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
            return {};
        }
        // For name "Line", level 2 is stored as Line-2.pem and Line-2.key, which are the next
        // level's issuer and can be found by pkiBytes, issue() and reissued().
        issuerName = QStringLiteral("%1-%2").arg(name).arg(level);
        m_madeFiles.insert(issuerName + QStringLiteral(".pem"), bytesOf(pem.get()));
        m_madeFiles.insert(issuerName + QStringLiteral(".key"), bytesOf(keyPem.get()));
    }
    return made;
}

QList<QByteArray> FakeEnrolmentServer::nonCaCopies(const QString& ca, int count) const
{
    // Copies of the CA's name and key, self-signed, marked CA:FALSE and valid for twenty years.
    const X509Ptr authority = certificateFromPem(pkiBytes(ca + QStringLiteral(".pem")));
    const EvpPkeyPtr key = keyFromPem(pkiBytes(ca + QStringLiteral(".key")));
    return selfSignedCopies(authority.get(), key.get(), count, "critical,CA:FALSE", 20L * 365 * 24 * 3600);
}

QByteArray FakeEnrolmentServer::issue(const QByteArray& requestBase64, const Issuance& how) const
{
    // Bad Base64, a request that does not parse, or one whose signature does not match its own key
    // gives an empty result.
    const QByteArray der = QByteArray::fromBase64(requestBase64);
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    const X509ReqPtr request(d2i_X509_REQ(nullptr, &data, der.size()));
    EVP_PKEY* requestKey = request ? X509_REQ_get0_pubkey(request.get()) : nullptr;
    if (!requestKey || X509_REQ_verify(request.get(), requestKey) != 1) {
        return {};
    }

    // The issuing CA's files come through pkiBytes, so a CA made by caLine can issue.
    const QByteArray caPem = pkiBytes(how.issuer + QStringLiteral(".pem"));
    const QByteArray caKeyPem = pkiBytes(how.issuer + QStringLiteral(".key"));
    const BioPtr caBio(BIO_new_mem_buf(caPem.constData(), caPem.size()));
    const BioPtr caKeyBio(BIO_new_mem_buf(caKeyPem.constData(), caKeyPem.size()));
    const X509Ptr ca(PEM_read_bio_X509(caBio.get(), nullptr, nullptr, nullptr));
    const EvpPkeyPtr caKey(PEM_read_bio_PrivateKey(caKeyBio.get(), nullptr, nullptr, nullptr));
    const X509Ptr certificate(X509_new());
    if (!ca || !caKey || !certificate) {
        return {};
    }
    // A certificate for a key the request does not hold: the foreign CA's, which nothing else uses.
    EvpPkeyPtr otherKey;
    if (!how.forRequestKey) {
        const QByteArray otherPem = readFile(pkiFile(QStringLiteral("foreign-ca.key")));
        const BioPtr otherBio(BIO_new_mem_buf(otherPem.constData(), otherPem.size()));
        otherKey.reset(PEM_read_bio_PrivateKey(otherBio.get(), nullptr, nullptr, nullptr));
        if (!otherKey) {
            return {};
        }
    }
    uint64_t serial = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate.get()), serial >> 1);
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(ca.get()));
    X509_set_subject_name(certificate.get(), X509_REQ_get_subject_name(request.get()));
    // Fixed dates are used only when both are valid; otherwise the offsets in seconds from now
    // apply.
    if (how.startsAt.isValid() && how.endsAt.isValid()) {
        ASN1_TIME_set(X509_getm_notBefore(certificate.get()), static_cast<time_t>(how.startsAt.toSecsSinceEpoch()));
        ASN1_TIME_set(X509_getm_notAfter(certificate.get()), static_cast<time_t>(how.endsAt.toSecsSinceEpoch()));
    } else {
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), how.startsIn);
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), how.endsIn);
    }
    // Without forRequestKey, the foreign CA's key is certified and the request's key is left out.
    X509_set_pubkey(certificate.get(), how.forRequestKey ? requestKey : otherKey.get());

    // The requested extensions (the alternative names), then those of an end-user certificate.
    const X509ExtensionStackPtr requested(X509_REQ_get_extensions(request.get()));
    for (int i = 0; i < sk_X509_EXTENSION_num(requested.get()); ++i) {
        X509_add_ext(certificate.get(), sk_X509_EXTENSION_value(requested.get(), i), -1);
    }
    X509V3_CTX context;
    X509V3_set_ctx(&context, ca.get(), certificate.get(), nullptr, nullptr, 0);
    // An authority Issuance produces an end-user certificate marked as a CA.
    const char* constraints = how.authority ? "critical,CA:TRUE" : "critical,CA:FALSE";
    // Key usage is always the end-user set; namesIssuerKey adds the authority key identifier taken
    // from the CA certificate in the context.
    if (!addExtensions(certificate.get(), &context,
                       {{NID_basic_constraints, constraints},
                        {NID_key_usage, "critical,digitalSignature,nonRepudiation,keyEncipherment"}}) ||
        (how.namesIssuerKey &&
         !addExtensions(certificate.get(), &context, {{NID_authority_key_identifier, "keyid:always"}}))) {
        return {};
    }
    // Signed by the CA with SHA-256; a failed signature gives an empty result.
    if (X509_sign(certificate.get(), caKey.get(), EVP_sha256()) <= 0) {
        return {};
    }

    return derOf(certificate.get());
}

} // namespace KeysteadTest

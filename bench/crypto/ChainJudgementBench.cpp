#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QSslCertificate>
#include <QVector>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <openssl/ec.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "app/entry/ProgramStart.h"
#include "bench/support/Runs.h"
#include "common/OpenSslPtr.h"
#include "crypto/IssuedChain.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/HostileKeys.h"
#include "tests/support/StatusKb.h"

// The judgement of an enrolment answer's CA certificates (IssuedChain::build, as both enrolment
// paths make it on their worker) for the worst shapes a server can send within the reply cap of
// 4 MiB, beside the honest answer: namesakes of the issuing CA whose keys cost the most a check
// (RSA at every size with the largest exponents, the certificate's signature as long as their
// moduli; EC keys on the slowest curves), the keys that make
// no issuer, copies of a top CA over a long line whose lowest CA excludes the holder's e-mail,
// layered re-issued copies, a mesh of cross-certificates, candidates that fail only at their
// verification, name constraints against many names, and thousands of cheap namesakes. Each shape
// is judged RUNS times (default 5, KEYSTEAD_BENCH_RUNS); the table gives the verdict, the thread's
// CPU time (median and worst) beside wall time, the CPU ratio to the honest answer's median, and
// how far the process's peak resident size grew in the worst run.
//
//     bench_crypto_chain_judgement

namespace {

using KeysteadTest::FakeEnrolmentServer;
using KeysteadTest::HostileKeys;
using KeysteadTest::Issuance;
using CaMaking = FakeEnrolmentServer::CaMaking;

constexpr long Day = 24L * 3600;
// What a reply of the size cap carries of certificates: Base64 and an element's tags around each.
constexpr int ReplyCapBytes = 4 * 1024 * 1024;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Sets the process's peak resident size back to its present one; false when the kernel does not.
bool resetPeak()
{
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return clearRefs.good();
}

struct Shape
{
    std::string name;
    QByteArray leaf;
    QList<QByteArray> sent;
    QList<QByteArray> trusted;
};

// The bytes the certificates take in a reply.
long replyBytes(const QList<QByteArray>& certificates)
{
    long bytes = 0;
    for (const QByteArray& der : certificates) {
        bytes += (der.size() + 2) / 3 * 4 + 40;
    }
    return bytes;
}

// As many certificates of `sample`'s size as a reply of the cap carries beside a chain, at most
// `wanted`.
int fitting(const QByteArray& sample, int wanted)
{
    const long each = replyBytes({sample});
    return static_cast<int>(std::min<long>(wanted, (ReplyCapBytes - 64 * 1024) / std::max(1L, each)));
}

// A certificate request (Base64 DER) for a P-256 key of the holder, with her e-mail address.
QByteArray requestBase64()
{
    const EvpPkeyPtr key(EVP_EC_gen("P-256"));
    const X509ReqPtr request(X509_REQ_new());
    const std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> subject(X509_NAME_new(), X509_NAME_free);
    const X509ExtensionStackPtr extensions(sk_X509_EXTENSION_new_null());
    X509_EXTENSION* email = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "email:maria@example.org");
    if (!key || !request || !subject || !extensions || email == nullptr ||
        sk_X509_EXTENSION_push(extensions.get(), email) <= 0 ||
        X509_NAME_add_entry_by_txt(subject.get(), "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>("Maria Exemplo"), -1, -1, 0) != 1 ||
        X509_REQ_set_subject_name(request.get(), subject.get()) != 1 ||
        X509_REQ_set_pubkey(request.get(), key.get()) != 1 ||
        X509_REQ_add_extensions(request.get(), extensions.get()) != 1 ||
        X509_REQ_sign(request.get(), key.get(), EVP_sha256()) <= 0) {
        return {};
    }
    QByteArray der(i2d_X509_REQ(request.get(), nullptr), '\0');
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    i2d_X509_REQ(request.get(), &out);
    return der.toBase64();
}

QByteArray pkiCertificate(const char* name)
{
    QFile file(FakeEnrolmentServer::testPkiFile(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? QSslCertificate(file.readAll(), QSsl::Pem).toDer() : QByteArray();
}

class Shapes
{
public:
    explicit Shapes(FakeEnrolmentServer& server) : m_server(server), m_request(requestBase64())
    {
        m_root = pkiCertificate("keystead-test-ca.pem");
        m_intermediate = pkiCertificate("keystead-test-intermediate.pem");
        Issuance byIntermediate;
        byIntermediate.issuer = QStringLiteral("keystead-test-intermediate");
        m_rsaLeaf = m_server.issue(m_request, byIntermediate);
        m_ecIssuer = one(QStringLiteral("ec issuer"), CaMaking(), QStringLiteral("keystead-test-ca"));
        m_ecLeaf = leafOf(QStringLiteral("ec issuer"));
    }

    std::vector<Shape> make()
    {
        std::vector<Shape> shapes;
        shapes.push_back({"honest: the intermediate and the root", m_rsaLeaf, {m_intermediate, m_root}, {}});
        const QList<QByteArray> three = m_server.caLine(QStringLiteral("honest"), QVector<CaMaking>(3));
        shapes.push_back({"honest: a line of 3 EC CAs and the root", leafOf(QStringLiteral("honest"), 3),
                          QList<QByteArray>(three.crbegin(), three.crend()) + QList<QByteArray>{m_root},
                          {}});
        using Exponent = HostileKeys::Exponent;
        rsaNamesakes(&shapes, 3072, Exponent::ModulusLessTwo, "exponent n - 2", 1023);
        rsaNamesakes(&shapes, 16384, Exponent::Bits64, "64-bit exponent", 1023);
        for (const int bits : {1024, 2048, 3072, 4096, 8192, 16384}) {
            rsaNamesakes(&shapes, bits, Exponent::Bits32, "32-bit exponent", 8000);
        }
        for (const int bits : {2048, 4096}) {
            rsaNamesakes(&shapes, bits, Exponent::Usual, "exponent 65537", 8000);
        }
        for (const char* curve : {"P-256", "P-384", "P-521", "brainpoolP512r1", "sect571r1"}) {
            ecNamesakes(&shapes, curve, 1500);
        }
        const QList<QByteArray> cheap = m_server.namesakes(QStringLiteral("keystead-test-intermediate"), 7000);
        const int cheapCount = fitting(cheap.value(0), static_cast<int>(cheap.size()));
        shapes.push_back({std::to_string(cheapCount) + " namesakes with one RSA-1024 key", m_rsaLeaf,
                          cheap.mid(0, cheapCount) + QList<QByteArray>{m_intermediate, m_root}, {}});
        copiesOverALine(&shapes, false);
        copiesOverALine(&shapes, true);
        layers(&shapes, 8, 15, true);
        layers(&shapes, 8, 15, false);
        mesh(&shapes, 12);
        failingOnlyAtVerification(&shapes, 60);
        manyConstrainedNames(&shapes);
        return shapes;
    }

private:
    // One CA made under `top` as told; its certificate.
    QByteArray one(const QString& name, const CaMaking& making, const QString& top)
    {
        return m_server.caLine(name, {making}, top).value(0);
    }

    QByteArray leafOf(const QString& name, int level = 1)
    {
        Issuance how;
        how.issuer = QStringLiteral("%1-%2").arg(name).arg(level);
        how.namesIssuerKey = true;
        return m_server.issue(m_request, how);
    }

    void rsaNamesakes(std::vector<Shape>* shapes, int bits, HostileKeys::Exponent exponent, const char* what,
                      int wanted)
    {
        const auto key = [bits, exponent](int) { return HostileKeys::rsa(bits, exponent); };
        const QByteArray sample = m_server.namesakes(QStringLiteral("keystead-test-intermediate"), 1, key).value(0);
        const int count = fitting(sample, wanted);
        // OpenSSL checks an RSA signature only against a modulus of its own length: the certificate's
        // is made as long as the namesakes' moduli, so that each check is whole.
        const QByteArray leaf = bits == 2048 ? m_rsaLeaf : HostileKeys::withSignatureOf(m_rsaLeaf, bits / 8);
        shapes->push_back({std::to_string(count) + " namesakes, RSA " + std::to_string(bits) + " bits, " + what,
                           leaf,
                           m_server.namesakes(QStringLiteral("keystead-test-intermediate"), count, key) +
                               QList<QByteArray>{m_intermediate, m_root},
                           {}});
    }

    // EC namesakes of a P-256 CA that issued the certificate: each check is the curve's whole
    // arithmetic.
    void ecNamesakes(std::vector<Shape>* shapes, const char* curve, int wanted)
    {
        const auto key = [curve](int) { return EvpPkeyPtr(EVP_EC_gen(curve)); };
        const QByteArray sample = m_server.namesakes(QStringLiteral("ec issuer-1"), 1, key).value(0);
        const int count = fitting(sample, wanted);
        shapes->push_back({std::to_string(count) + " namesakes, EC " + curve, m_ecLeaf,
                           m_server.namesakes(QStringLiteral("ec issuer-1"), count, key) +
                               QList<QByteArray>{m_ecIssuer, m_root},
                           {}});
    }

    // 480 P-256 copies of a top CA over a line of 13 CAs whose lowest excludes the holder's e-mail
    // address: the same but for their serials, or each ending a day apart.
    void copiesOverALine(std::vector<Shape>* shapes, bool distinct)
    {
        const QString name = distinct ? QStringLiteral("excluding, distinct") : QStringLiteral("excluding");
        CaMaking top;
        top.selfSigned = true;
        top.copies = distinct ? 1 : 480;
        CaMaking excluding;
        excluding.nameConstraints = "critical,excluded;email:example.org";
        QList<QByteArray> made =
            m_server.caLine(name, QVector<CaMaking>(1, top) + QVector<CaMaking>(12) + QVector<CaMaking>(1, excluding));
        for (int copy = 1; distinct && copy < 480; ++copy) {
            CaMaking later = top;
            later.endsIn = top.endsIn + copy * Day;
            made.prepend(m_server.reissued(name + "-1", name + "-1", later));
        }
        shapes->push_back({std::string("480 copies of a top CA over 13 CAs excluding the e-mail") +
                               (distinct ? ", each ending apart" : ""),
                           leafOf(name, 14), QList<QByteArray>(made.crbegin(), made.crend()), {}});
    }

    void layers(std::vector<Shape>* shapes, int width, int depth, bool validTop)
    {
        const QString name = QStringLiteral("layers %1").arg(validTop);
        CaMaking layer;
        layer.copies = width;
        const QList<QByteArray> copies = m_server.caLine(name, QVector<CaMaking>(depth, layer));
        QList<QByteArray> sent(copies.crbegin(), copies.crend());
        sent.append(validTop ? m_root
                             : m_server.authorityCertificate("keystead-test-ca", "keystead-test-ca", -30 * Day,
                                                             -2 * Day));
        shapes->push_back({std::to_string(width) + " copies x " + std::to_string(depth) + " layers, the top " +
                               (validTop ? "valid" : "lapsed"),
                           leafOf(name, depth), sent, {}});
    }

    // CAs under the root, each cross-certified by every other.
    void mesh(std::vector<Shape>* shapes, int size)
    {
        QList<QByteArray> sent;
        for (int i = 1; i <= size; ++i) {
            sent.append(one(QStringLiteral("mesh %1").arg(i), CaMaking(), QStringLiteral("keystead-test-ca")));
        }
        for (int i = 1; i <= size; ++i) {
            for (int j = 1; j <= size; ++j) {
                if (i != j) {
                    sent.append(m_server.reissued(QStringLiteral("mesh %1-1").arg(i),
                                                  QStringLiteral("mesh %1-1").arg(j), CaMaking()));
                }
            }
        }
        sent.append(m_root);
        shapes->push_back({"a mesh of " + std::to_string(size) + " CAs cross-certified by each other", leafOf("mesh 1"),
                           sent, {}});
    }

    // A CA with a P-521 key under a top CA sent as `count` self-signed copies that each carry an
    // unknown critical extension (and end a day apart), before the top itself.
    void failingOnlyAtVerification(std::vector<Shape>* shapes, int count)
    {
        CaMaking top;
        top.selfSigned = true;
        const QByteArray original = one(QStringLiteral("verified top"), top, {});
        CaMaking ca;
        ca.curve = "P-521";
        const QByteArray issuer = one(QStringLiteral("verified ca"), ca, QStringLiteral("verified top-1"));
        QList<QByteArray> sent{issuer};
        for (int copy = 1; copy <= count; ++copy) {
            CaMaking failing = top;
            failing.unknownCriticalExtension = true;
            failing.endsIn = top.endsIn + copy * Day;
            sent.append(m_server.reissued(QStringLiteral("verified top-1"), QStringLiteral("verified top-1"), failing));
        }
        sent.append(original);
        shapes->push_back({std::to_string(count) + " top copies that fail only at their verification, a P-521 CA",
                           leafOf(QStringLiteral("verified ca")), sent, {}});
    }

    // A line of 15 CAs, each with 250 excluded DNS names, the lowest with 4,000 DNS names of its own.
    void manyConstrainedNames(std::vector<Shape>* shapes)
    {
        static std::string constraints = [] {
            std::string text = "critical";
            for (int i = 0; i < 250; ++i) {
                text += ",excluded;DNS:x" + std::to_string(i) + ".example.net";
            }
            return text;
        }();
        static std::string names = [] {
            std::string text;
            for (int i = 0; i < 4000; ++i) {
                text += (i == 0 ? "DNS:n" : ",DNS:n") + std::to_string(i) + ".example.org";
            }
            return text;
        }();
        QVector<CaMaking> line(15);
        for (CaMaking& making : line) {
            making.nameConstraints = constraints.c_str();
        }
        line[14].subjectAltNames = names.c_str();
        const QList<QByteArray> made = m_server.caLine(QStringLiteral("constrained"), line);
        shapes->push_back({"15 CAs of 250 excluded names each over 4,000 names", leafOf("constrained", 15),
                           QList<QByteArray>(made.crbegin(), made.crend()) + QList<QByteArray>{m_root}, {}});
    }

    FakeEnrolmentServer& m_server;
    const QByteArray m_request;
    QByteArray m_root;
    QByteArray m_intermediate;
    QByteArray m_rsaLeaf;
    QByteArray m_ecIssuer;
    QByteArray m_ecLeaf;
};

std::string verdictText(const IssuedChain::Result& result)
{
    switch (result.verdict) {
    case IssuedChain::Verdict::Chained:
        return "taken, " + std::to_string(result.authorities.size()) + " CAs";
    case IssuedChain::Verdict::NoChain:
        return "refused, code " + std::to_string(result.code);
    case IssuedChain::Verdict::SearchExhausted:
        return result.bound == IssuedChain::Bound::SignatureChecks
                   ? "bound: work"
                   : (result.bound == IssuedChain::Bound::CandidateChains ? "bound: ways" : "bound: length");
    default:
        return "refused";
    }
}

} // namespace

int main(int argc, char** argv)
{
    ProgramStart::prepareProcess();
    QCoreApplication application(argc, argv);
    const int runs = runCount(5);
    FakeEnrolmentServer server;
    std::printf("Making the shapes...\n");
    const std::vector<Shape> shapes = Shapes(server).make();
    std::printf("\n%d runs of each shape; ms of the judging thread's CPU and wall; load as the runs began: %s\n",
                runs, loadAverageText().c_str());
    std::printf("%-72s %6s %9s %-18s %9s %9s %9s %9s %7s %8s\n", "shape", "certs", "reply KB", "verdict",
                "CPU med", "CPU worst", "wall med", "wall wst", "ratio", "peak MB");
    double honestCpu = 0;
    double worstCpu = 0;
    double worstPeak = 0;
    for (const Shape& shape : shapes) {
        Runs figures;
        long peakKb = 0;
        IssuedChain::Result result;
        for (int run = 0; run < runs; ++run) {
            const bool peakReset = resetPeak();
            const long before = KeysteadTest::statusKb("VmRSS");
            QElapsedTimer wall;
            wall.start();
            const double cpuBefore = threadCpuMs();
            result = IssuedChain::build(shape.leaf, shape.sent, shape.trusted);
            const double cpu = threadCpuMs() - cpuBefore;
            figures.add(static_cast<double>(wall.nsecsElapsed()) / 1e6, cpu);
            if (peakReset) {
                peakKb = std::max(peakKb, KeysteadTest::statusKb("VmHWM") - before);
            }
        }
        if (honestCpu == 0) {
            honestCpu = figures.medianCpu();
        }
        worstCpu = std::max(worstCpu, figures.worstCpu());
        worstPeak = std::max(worstPeak, peakKb / 1024.0);
        std::printf("%-72s %6d %9.0f %-18s %9.2f %9.2f %9.2f %9.2f %7.1f %8.1f\n", shape.name.c_str(),
                    static_cast<int>(shape.sent.size()), replyBytes(shape.sent) / 1024.0, verdictText(result).c_str(),
                    figures.medianCpu(), figures.worstCpu(), figures.medianWall(), figures.worstWall(),
                    figures.medianCpu() / std::max(honestCpu, 1e-3), peakKb / 1024.0);
        std::fflush(stdout);
    }
    std::printf("\nWorst CPU of any run: %.1f ms (%.0f times the honest answer's median); largest peak growth "
                "%.1f MB; load as the runs ended: %s\n",
                worstCpu, worstCpu / std::max(honestCpu, 1e-3), worstPeak, loadAverageText().c_str());
    return 0;
}

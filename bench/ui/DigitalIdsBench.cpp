#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QTreeWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <future>
#include <malloc.h>
#include <map>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/entry/ProgramStart.h"
#include "bench/support/CertificateBundle.h"
#include "bench/support/GuiStallWatch.h"
#include "bench/support/LoadBand.h"
#include "bench/support/PeerSummary.h"
#include "bench/support/Runs.h"
#include "bench/ui/BenchWindow.h"
#include "bench/ui/ModuleCallLog.h"
#include "common/OpenSslPtr.h"
#include "tests/support/StatusKb.h"
#include "token/QPKCSManager.h"
#include "ui/MainWindow.h"

// The Digital IDs section of keystead's real main window, from the section's button until its list
// is filled, over personal stores of certificates of four shapes, against `openssl pkcs7
// -print_certs` listing the same certificates from one bundle in the same run (the certificates
// decoded and their names printed: what the list shows of them):
//
// - "RSA2048": like a person's certificate: an RSA 2048 key, signed by an RSA 2048 CA with SHA-256,
//   with the usual extensions (key usages, one e-mail address, key identifiers, CRL and OCSP
//   addresses, a policy); 10, 500, 5,000, 20,000 and 50,000 of them;
// - "P-384": the same with a P-384 key, signed by a P-384 CA with ECDSA and SHA-384; 20,000;
// - "RSA4096": the same with an RSA 4096 key, signed by an RSA 4096 CA; 20,000;
// - "50 SAN": the RSA 2048 certificate with 50 alternative names (25 e-mail addresses and 25 DNS
//   names) instead of one; 20,000.
// Every tenth is about to expire, so red. The keys come from a pool: making 20,000 keys would take
// long, and a list does not read them.
//
// - BM_DigitalIdsListChanged: every certificate file's time changed before each run, so that every
//   file is read and decoded again, as the peer does: the first listing of a store;
// - BM_DigitalIdsList: the section listed again over the store as the last listing left it (the
//   stores are read, but no certificate is decoded again): a cached re-listing;
// - BM_DigitalIdsListAfterEmptied: 20 runs, each the store emptied and listed (the listing's memory
//   given back), then every file back with a new time and listed: first listings after memory went
//   back; BM_DigitalIdsListCachedSteadiness: 10 cached re-listings of 50,000. Both show how steady
//   the runs are: their worst against their median ("worst_over_median"). The peer runs in five of
//   their runs, spread over them;
// - BM_DigitalIdsMemory: the process's resident memory before the first listing of a store, after
//   it (per certificate), the peak of a first and of a second listing of every file new, and after
//   the store was emptied and listed; openssl's peak for the same bundle beside it;
// - BM_DigitalIdsTokenEvent: a token of 2,000 certificates with their 2,000 key pairs comes into
//   its reader while the window shows the tokens page (page 0) or the Digital IDs list (page 2) of
//   20,000 certificates, 2,000 of them the token's: from the stand-in's control until the token's
//   row shows it read and, on the Digital IDs page, every row of its certificates shows the token.
//   Making the token takes SoftHSM2 a while (6,000 objects), the first time it is asked for.
//
// Both sides are given in wall and CPU time: ours the whole process's CPU time (every thread) from
// the button until the list is filled, the peer's its user and system time. The peer starts a
// process of its own each time and keystead's window is running already, so the peer's bare start
// (the same command over a bundle of one certificate of the same shape, run in turns with it) is
// taken off its times, wall and CPU. "stall_ms" and "stall_cpu_ms" are the longest step of the GUI
// thread meanwhile: how long it could not serve its event loop, and the most CPU time it used
// between two turns of that loop. Each run prints its line with the load average; the table at the
// end gives both sides' median, worst and best run, wall and CPU (PeerSummary).
//
//     bench_ui_digital_ids [--benchmark_filter=...]
//
// A shape's stores are made when a benchmark first needs them (about a minute for 50,000 on a busy
// machine), so a filter that picks one shape makes only its stores.

using KeysteadTest::statusKb;

namespace {

enum Shape
{
    Rsa2048,
    P384,
    Rsa4096,
    San50,
    ShapeCount
};

const char* const ShapeNames[] = {"RSA2048", "P-384", "RSA4096", "50 SAN"};

constexpr int RunCount = 5;
// The steadiness runs: first listings after the store was emptied, cached re-listings of the largest
// store.
constexpr int AfterEmptiedRuns = 20;
constexpr int CachedLargestRuns = 10;
// The peer runs in at most this many of a benchmark's runs, spread over them: a peer's run of the
// largest bundle takes tens of seconds on a loaded machine.
constexpr int PeerRuns = 5;
constexpr int KeyPool = 32;

struct Issuer
{
    EvpPkeyPtr key;
    X509Ptr certificate;
    const EVP_MD* digest = nullptr;
};

EvpPkeyPtr makeKey(Shape shape)
{
    switch (shape) {
    case P384:
        return EvpPkeyPtr(EVP_EC_gen("P-384"));
    case Rsa4096:
        return EvpPkeyPtr(EVP_RSA_gen(4096));
    default:
        return EvpPkeyPtr(EVP_RSA_gen(2048));
    }
}

Issuer makeIssuer(Shape shape)
{
    Issuer issuer;
    issuer.key = makeKey(shape);
    issuer.digest = shape == P384 ? EVP_sha384() : EVP_sha256();
    issuer.certificate.reset(X509_new());
    X509* ca = issuer.certificate.get();
    X509_set_version(ca, 2);
    X509_NAME* name = X509_get_subject_name(ca);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Bench Personal CA"), -1, -1, 0);
    X509_set_issuer_name(ca, name);
    X509_set_pubkey(ca, issuer.key.get());
    CertificateBundle::addExtension(ca, ca, NID_subject_key_identifier, "hash");
    return issuer;
}

// A person's certificate, number `number`, of the shape, issued by the CA.
QByteArray personalCertificate(Shape shape, const Issuer& issuer, EVP_PKEY* key, int number)
{
    X509* ca = issuer.certificate.get();
    const X509Ptr made(X509_new());
    X509_set_version(made.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(made.get()), 0x10000 + number);
    X509_gmtime_adj(X509_getm_notBefore(made.get()), 0);
    const long days = number % 10 == 0 ? 20 : 400 + number % 300;
    X509_gmtime_adj(X509_getm_notAfter(made.get()), days * 24 * 3600);
    const QByteArray common = "Maria Exemplo " + QByteArray::number(number);
    X509_NAME* name = X509_get_subject_name(made.get());
    const auto add = [name](const char* field, const QByteArray& value) {
        X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.data()),
                                   -1, -1, 0);
    };
    add("C", "PT");
    add("O", "Bench Organisation");
    add("OU", "Citizens");
    add("SN", "Exemplo");
    add("GN", "Maria");
    add("serialNumber", "BI" + QByteArray::number(10000000 + number));
    add("CN", common);
    X509_set_issuer_name(made.get(), X509_get_subject_name(ca));
    X509_set_pubkey(made.get(), key);
    const QByteArray person = QByteArray::number(number);
    QByteArray names = "email:maria.exemplo." + person + "@bench.example";
    if (shape == San50) {
        for (int more = 1; more < 25; ++more) {
            names += ",email:maria.exemplo." + person + "." + QByteArray::number(more) + "@bench.example";
        }
        for (int host = 0; host < 25; ++host) {
            names += ",DNS:host" + QByteArray::number(host) + ".p" + person + ".bench.example";
        }
    }
    CertificateBundle::addExtension(made.get(), ca, NID_basic_constraints, "critical,CA:FALSE");
    CertificateBundle::addExtension(made.get(), ca, NID_key_usage,
                                    shape == P384
                                        ? "critical,digitalSignature,nonRepudiation,keyAgreement"
                                        : "critical,digitalSignature,nonRepudiation,keyEncipherment");
    CertificateBundle::addExtension(made.get(), ca, NID_ext_key_usage, "clientAuth,emailProtection");
    CertificateBundle::addExtension(made.get(), ca, NID_subject_key_identifier, "hash");
    CertificateBundle::addExtension(made.get(), ca, NID_authority_key_identifier, "keyid:always");
    CertificateBundle::addExtension(made.get(), ca, NID_subject_alt_name, names.constData());
    CertificateBundle::addExtension(made.get(), ca, NID_crl_distribution_points, "URI:http://crl.bench.example/ca.crl");
    CertificateBundle::addExtension(made.get(), ca, NID_info_access,
                                    "OCSP;URI:http://ocsp.bench.example,caIssuers;URI:http://ca.bench.example/ca.cer");
    CertificateBundle::addExtension(made.get(), ca, NID_certificate_policies, "1.3.6.1.4.1.61234.1.1");
    X509_sign(made.get(), issuer.key.get(), issuer.digest);
    return CertificateBundle::der(made.get());
}

// Runs `work(0)` .. `work(count - 1)` on every core.
void onEveryCore(int count, const std::function<void(int)>& work)
{
    const int workers = std::max(1, QThread::idealThreadCount());
    std::vector<std::future<void>> made;
    for (int worker = 0; worker < workers; ++worker) {
        made.push_back(std::async(std::launch::async, [&, worker] {
            for (int index = worker; index < count; index += workers) {
                work(index);
            }
        }));
    }
    for (std::future<void>& done : made) {
        done.get();
    }
}

// Starts the process's peak resident memory again from its resident memory now.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) {
        refs.write("5");
    }
}

class DigitalIdsBench
{
public:
    static DigitalIdsBench*& instance()
    {
        static DigitalIdsBench* bench = nullptr;
        return bench;
    }

    static constexpr CK_SLOT_ID EventSlot = 1;
    static constexpr int EventIds = 2000;
    static constexpr int EventShown = 20000;
    static constexpr const char* EventToken = "Bench IDs 2000";

    bool prepare() { return m_bench.prepare({"Digital IDs", EventToken}); }

    // The store of `count` certificates of the shape and the bundles the peer lists, made the first
    // time they are asked for, on threads of their own: what the making leaves in the heap is not the
    // window's.
    bool makeStore(Shape shape, int count)
    {
        if (QFileInfo::exists(bundlePath(shape, count))) {
            return true;
        }
        m_storeJustMade = true;
        return std::async(std::launch::async, [&] { return makeStoreFiles(shape, count); }).get();
    }

    // Whether a store was made since the last call. The threads that made it have ended, and the C
    // library hands an ended thread's memory pool to the next thread that starts: the window's next
    // reading thread begins in the makers' pool, not in the one its earlier listings freed, and pays
    // for memory that no listing of the program's would touch anew.
    bool takeStoreJustMade() { return std::exchange(m_storeJustMade, false); }

    bool makeStoreFiles(Shape shape, int count)
    {
        if (!m_issuers[shape].key) {
            m_issuers[shape] = makeIssuer(shape);
            m_keys[shape].resize(KeyPool);
            onEveryCore(KeyPool, [&](int index) { m_keys[shape][index] = makeKey(shape); });
        }
        const Issuer& issuer = m_issuers[shape];
        QVector<QByteArray> all(count);
        onEveryCore(count, [&](int number) {
            all[number] = personalCertificate(shape, issuer, m_keys[shape][number % KeyPool].get(), number);
        });
        for (const QByteArray& der : all) {
            if (der.isEmpty() || !CertificateBundle::writeToStore(storeFolder(shape, count), der)) {
                return m_bench.fail(QStringLiteral("cannot write the store certificates"));
            }
        }
        if (!CertificateBundle::write(onePath(shape, count), {all.constFirst()}) ||
            !CertificateBundle::write(bundlePath(shape, count), all)) {
            return m_bench.fail(QStringLiteral("cannot write the bundle"));
        }
        // What making them took is not the window's.
        malloc_trim(0);
        return true;
    }

    QString storeRoot(Shape shape, int count) const
    {
        return m_bench.path(QStringLiteral("stores-%1-%2").arg(shape).arg(count));
    }
    QString storeFolder(Shape shape, int count) const
    {
        return storeRoot(shape, count) + QStringLiteral("/stores/CurrentUser/MY");
    }
    QString bundlePath(Shape shape, int count) const
    {
        return storeRoot(shape, count) + QStringLiteral("/all.p7b");
    }
    // The same shape's first certificate alone: the peer's bare start.
    QString onePath(Shape shape, int count) const
    {
        return storeRoot(shape, count) + QStringLiteral("/one.p7b");
    }

    // Every certificate file of the folder gets a new time (and so a new change time): the next
    // listing reads and decodes each again. Read with the C library's own calls: a list of tens of
    // thousands of names made and freed on the GUI thread would leave the window's heap in pieces.
    static bool touchFolder(const QString& path)
    {
        const QByteArray folder = QFile::encodeName(path);
        DIR* entries = opendir(folder.constData());
        if (entries == nullptr) {
            return false;
        }
        bool touched = true;
        while (const dirent* entry = readdir(entries)) {
            const size_t length = std::strlen(entry->d_name);
            if (length > 4 && std::strcmp(entry->d_name + length - 4, ".cer") == 0 &&
                utimensat(dirfd(entries), entry->d_name, nullptr, 0) != 0) {
                touched = false;
            }
        }
        closedir(entries);
        return touched;
    }

    QString eventRoot() const { return m_bench.path(QStringLiteral("stores-event")); }

    // The process's first listing, of an empty store, unmeasured but reported: the first wait dialog
    // of a process maps its window's memory as it first paints, and the list first loads its font's
    // glyphs, a cost paid once at any list size.
    bool warmUp()
    {
        const QString root = m_bench.path(QStringLiteral("stores-empty"));
        if (!QDir().mkpath(root + QStringLiteral("/stores/CurrentUser/MY"))) {
            return false;
        }
        qputenv("KEYSTEAD_STORE_DIR", root.toLocal8Bit());
        const Listing listing = listOnce(0);
        std::printf("  first listing of the process, empty store: %.1f ms, %.1f ms CPU, step %.1f / %.1f ms; "
                    "load %s\n",
                    listing.ms, listing.cpuMs, listing.steps.wallMs, listing.steps.cpuMs,
                    loadAverageText().c_str());
        std::fputs(listing.longSteps.c_str(), stdout);
        std::fflush(stdout);
        return listing.complete;
    }

    // The token of the event benchmark, made once and taken out of its reader, and the store it
    // belongs to: 18,000 certificates of other people and the token's 2,000.
    bool makeEventSetting()
    {
        if (m_eventReady) {
            return true;
        }
        if (!std::async(std::launch::async, [&] { return makeEventFiles(); }).get()) {
            return false;
        }
        module<int (*)(CK_SLOT_ID)>("simp11_remove_token")(EventSlot);
        m_eventReady = runUntil([&] { return !m_bench.rowRead(EventSlot); });
        malloc_trim(0);
        return m_eventReady || m_bench.fail(QStringLiteral("the event's token did not go"));
    }

    // The store and the token's objects, made off the GUI thread.
    bool makeEventFiles()
    {
        const Shape shape = Rsa2048;
        if (!m_issuers[shape].key) {
            m_issuers[shape] = makeIssuer(shape);
            m_keys[shape].resize(KeyPool);
            onEveryCore(KeyPool, [&](int index) { m_keys[shape][index] = makeKey(shape); });
        }
        const Issuer& issuer = m_issuers[shape];
        const int others = EventShown - EventIds;
        QVector<QByteArray> all(EventShown);
        onEveryCore(EventShown, [&](int index) {
            const int number = index < others ? index : TokenNumbers + index - others;
            all[index] = personalCertificate(shape, issuer, m_keys[shape][number % KeyPool].get(), number);
        });
        const QString folder = eventRoot() + QStringLiteral("/stores/CurrentUser/MY");
        for (const QByteArray& der : all) {
            if (!CertificateBundle::writeToStore(folder, der)) {
                return m_bench.fail(QStringLiteral("cannot write the event's store"));
            }
        }
        for (int index = others; index < EventShown; ++index) {
            m_eventNames.insert(QStringLiteral("Maria Exemplo %1").arg(TokenNumbers + index - others));
        }
        return fillEventToken(all.mid(others));
    }

    template <typename Function>
    Function module(const char* name)
    {
        return m_bench.module().control<Function>(name);
    }

    // The rows of the token's certificates in the list shown now, by their place in it: a listing of
    // the same store puts them at the same places.
    QVector<int> eventRows()
    {
        QVector<int> rows;
        QTreeWidget* tree = list();
        for (int index = 0; index < tree->topLevelItemCount(); ++index) {
            if (m_eventNames.contains(tree->topLevelItem(index)->text(0))) {
                rows.append(index);
            }
        }
        return rows;
    }

    // Whether every one of the rows shows the token.
    bool rowsShowToken(const QVector<int>& rows, bool shown)
    {
        QTreeWidget* tree = list();
        for (int index : rows) {
            const QTreeWidgetItem* row = tree->topLevelItem(index);
            if (row == nullptr || (row->text(4) == QLatin1String(EventToken)) != shown) {
                return false;
            }
        }
        return true;
    }

    GuiStallWatch& stall() { return m_stall; }
    BenchWindow& bench() { return m_bench; }
    QTreeWidget* list() { return m_bench.window().findChild<QTreeWidget*>(QStringLiteral("digitalIDsTreeWidget")); }

    struct Listing
    {
        double ms = 0;
        double cpuMs = 0;
        GuiSteps steps;
        // The steps over GuiStallWatch::longCpuMs() of CPU time, described.
        std::string longSteps;
        bool complete = false;
    };

    // The section listed, timed from its button until the list is filled, then watched 50 ms more:
    // what the window does right after (painting the list) counts towards the steps too.
    Listing listOnce(int count)
    {
        Listing listing;
        m_stall.start();
        QElapsedTimer clock;
        clock.start();
        const double cpu = processCpuMs();
        m_bench.window().on_digitalIDsRadioButton_clicked();
        listing.cpuMs = processCpuMs() - cpu;
        listing.ms = clock.nsecsElapsed() / 1e6;
        runFor(50);
        m_stall.stop();
        listing.steps = m_stall.longest();
        listing.longSteps = m_stall.describeLongSteps();
        listing.complete = list()->topLevelItemCount() == count;
        return listing;
    }

    // The peer over the bundle and over a bundle of one certificate of the same shape (its bare
    // start), in turns: its work is each run less the bare start's medians, wall and CPU.
    struct Peer
    {
        Runs full;
        Runs bare;

        bool run(const BenchWindow& bench, const QString& bundle, const QString& one)
        {
            const auto peer = [&](const QString& path) {
                return bench.runTool(QStringLiteral("openssl"),
                                     {"pkcs7", "-inform", "DER", "-in", path, "-print_certs", "-noout"});
            };
            const BenchWindow::ToolRun whole = peer(bundle);
            const BenchWindow::ToolRun start = peer(one);
            if (!whole.ok || !start.ok) {
                return false;
            }
            full.add(whole.ms, whole.cpuMs);
            bare.add(start.ms, start.cpuMs);
            return true;
        }

        Runs work() const { return full.less(bare.medianWall(), bare.medianCpu()); }
        // The last run, for the benchmark's line.
        std::string last() const
        {
            char text[160];
            std::snprintf(text, sizeof text, "openssl %.1f ms, %.1f ms CPU (bare start %.1f ms, %.1f ms CPU)",
                          full.wallMs().back(), full.cpuMs().back(), bare.wallMs().back(), bare.cpuMs().back());
            return text;
        }
    };

private:
    // The numbers of the token's people, apart from the others'.
    static constexpr int TokenNumbers = 100000;

    // The certificates on the token, each with its public and private key (the key of its pool),
    // logged in through the window's own manager.
    bool fillEventToken(const QVector<QByteArray>& certificates)
    {
        QPKCSManager* manager = m_bench.window().pkcsManager();
        CK_SESSION_HANDLE session = 0;
        if (manager->openSession(EventSlot, &session) != CKR_OK ||
            manager->login(session, CKU_USER, QLatin1String(BenchWindow::UserPin)) != CKR_OK) {
            return m_bench.fail(QStringLiteral("cannot log in on the event's token"));
        }
        bool ok = true;
        for (int index = 0; ok && index < certificates.size(); ++index) {
            ok = storeDigitalId(*manager, session, certificates[index], index);
        }
        manager->closeSession(session);
        return ok || m_bench.fail(QStringLiteral("cannot store the event token's objects"));
    }

    static QByteArray parameter(EVP_PKEY* key, const char* name)
    {
        BIGNUM* value = nullptr;
        if (EVP_PKEY_get_bn_param(key, name, &value) != 1) {
            return {};
        }
        QByteArray bytes(BN_num_bytes(value), '\0');
        BN_bn2bin(value, reinterpret_cast<unsigned char*>(bytes.data()));
        BN_free(value);
        return bytes;
    }

    bool storeDigitalId(QPKCSManager& manager, CK_SESSION_HANDLE session, QByteArray der, int index)
    {
        const unsigned char* in = reinterpret_cast<const unsigned char*>(der.constData());
        const X509Ptr certificate(d2i_X509(nullptr, &in, der.size()));
        if (!certificate) {
            return false;
        }
        unsigned char* subjectDer = nullptr;
        const int subjectLength = i2d_X509_NAME(X509_get_subject_name(certificate.get()), &subjectDer);
        QByteArray subject(reinterpret_cast<const char*>(subjectDer), std::max(subjectLength, 0));
        OPENSSL_free(subjectDer);
        EVP_PKEY* key = m_keys[Rsa2048][(TokenNumbers + index) % KeyPool].get();
        QByteArray label = "Bench ID " + QByteArray::number(index);
        QByteArray id = "id-" + QByteArray::number(index);
        QByteArray numbers[8];
        const char* names[8] = {"n",
                                "e",
                                "d",
                                "rsa-factor1",
                                "rsa-factor2",
                                "rsa-exponent1",
                                "rsa-exponent2",
                                "rsa-coefficient1"};
        for (int number = 0; number < 8; ++number) {
            numbers[number] = parameter(key, names[number]);
        }
        CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
        CK_OBJECT_CLASS publicClass = CKO_PUBLIC_KEY;
        CK_OBJECT_CLASS privateClass = CKO_PRIVATE_KEY;
        CK_CERTIFICATE_TYPE x509 = CKC_X_509;
        CK_KEY_TYPE rsa = CKK_RSA;
        CK_BBOOL yes = CK_TRUE;
        CK_BBOOL no = CK_FALSE;
        const auto attribute = [](CK_ATTRIBUTE_TYPE type, QByteArray& value) {
            return CK_ATTRIBUTE{type, value.data(), static_cast<CK_ULONG>(value.size())};
        };
        CK_ATTRIBUTE certificateTemplate[] = {
            {CKA_CLASS, &certificateClass, sizeof(certificateClass)},
            {CKA_CERTIFICATE_TYPE, &x509, sizeof(x509)},
            {CKA_TOKEN, &yes, sizeof(yes)},
            {CKA_PRIVATE, &no, sizeof(no)},
            attribute(CKA_VALUE, der),
            attribute(CKA_LABEL, label),
            attribute(CKA_SUBJECT, subject),
            attribute(CKA_ID, id),
        };
        CK_ATTRIBUTE publicTemplate[] = {
            {CKA_CLASS, &publicClass, sizeof(publicClass)},
            {CKA_KEY_TYPE, &rsa, sizeof(rsa)},
            {CKA_TOKEN, &yes, sizeof(yes)},
            {CKA_PRIVATE, &no, sizeof(no)},
            {CKA_VERIFY, &yes, sizeof(yes)},
            attribute(CKA_LABEL, label),
            attribute(CKA_ID, id),
            attribute(CKA_SUBJECT, subject),
            attribute(CKA_MODULUS, numbers[0]),
            attribute(CKA_PUBLIC_EXPONENT, numbers[1]),
        };
        CK_ATTRIBUTE privateTemplate[] = {
            {CKA_CLASS, &privateClass, sizeof(privateClass)},
            {CKA_KEY_TYPE, &rsa, sizeof(rsa)},
            {CKA_TOKEN, &yes, sizeof(yes)},
            {CKA_PRIVATE, &yes, sizeof(yes)},
            {CKA_SENSITIVE, &yes, sizeof(yes)},
            {CKA_SIGN, &yes, sizeof(yes)},
            attribute(CKA_LABEL, label),
            attribute(CKA_ID, id),
            attribute(CKA_SUBJECT, subject),
            attribute(CKA_MODULUS, numbers[0]),
            attribute(CKA_PUBLIC_EXPONENT, numbers[1]),
            attribute(CKA_PRIVATE_EXPONENT, numbers[2]),
            attribute(CKA_PRIME_1, numbers[3]),
            attribute(CKA_PRIME_2, numbers[4]),
            attribute(CKA_EXPONENT_1, numbers[5]),
            attribute(CKA_EXPONENT_2, numbers[6]),
            attribute(CKA_COEFFICIENT, numbers[7]),
        };
        CK_OBJECT_HANDLE object = 0;
        return manager.C_CreateObject(session, certificateTemplate, std::size(certificateTemplate),
                                      &object) == CKR_OK &&
               manager.C_CreateObject(session, publicTemplate, std::size(publicTemplate), &object) ==
                   CKR_OK &&
               manager.C_CreateObject(session, privateTemplate, std::size(privateTemplate), &object) ==
                   CKR_OK;
    }

    BenchWindow m_bench;
    GuiStallWatch m_stall;
    Issuer m_issuers[ShapeCount];
    std::vector<EvpPkeyPtr> m_keys[ShapeCount];
    bool m_eventReady = false;
    QSet<QString> m_eventNames;
    bool m_storeJustMade = false;
};

DigitalIdsBench* benchOrSkip(benchmark::State& state, Shape shape, int count)
{
    DigitalIdsBench* bench = DigitalIdsBench::instance();
    if (bench == nullptr || !bench->bench().ok() || !bench->makeStore(shape, count)) {
        state.SkipWithError(bench != nullptr ? bench->bench().error().toUtf8().constData() : "not prepared");
        return nullptr;
    }
    return bench;
}

// How a store is listed in each run.
enum class Listed
{
    // Over the store as the last listing left it: nothing decoded again.
    Cached,
    // Every file with a new time: every certificate read and decoded again.
    FilesNew,
    // The store emptied and listed first (what the listing held given back), then its files back,
    // each with a new time: a first listing after the memory went back.
    AfterEmptied,
};

const char* listedName(Listed listed)
{
    switch (listed) {
    case Listed::Cached:
        return "cached";
    case Listed::FilesNew:
        return "new";
    default:
        return "after emptied";
    }
}

// The store's folder moved aside and an empty one in its place (or the other way round): two
// renames, where moving the files would make and free tens of thousands of names.
bool setStoreAside(const QString& folder, bool aside)
{
    const QByteArray store = QFile::encodeName(folder);
    const QByteArray set = store + ".aside";
    if (aside) {
        return ::rename(store.constData(), set.constData()) == 0 && ::mkdir(store.constData(), 0700) == 0;
    }
    return ::rmdir(store.constData()) == 0 && ::rename(set.constData(), store.constData()) == 0;
}

// The line of a listing that is shown but not counted.
void printUnmeasured(const char* listed, const char* what, Shape shape, int count,
                     const DigitalIdsBench::Listing& listing)
{
    std::printf("  %s %s %d, %s: %.1f ms, %.1f ms CPU, step %.1f / %.1f ms; load %s\n", listed, ShapeNames[shape],
                count, what, listing.ms, listing.cpuMs, listing.steps.wallMs, listing.steps.cpuMs,
                loadAverageText().c_str());
}

void runList(benchmark::State& state, Listed listed)
{
    const auto shape = static_cast<Shape>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    DigitalIdsBench* bench = benchOrSkip(state, shape, count);
    if (bench == nullptr) {
        return;
    }
    qputenv("KEYSTEAD_STORE_DIR", bench->storeRoot(shape, count).toLocal8Bit());
    const QString folder = bench->storeFolder(shape, count);
    Runs ours;
    DigitalIdsBench::Peer peer;
    GuiSteps steps;
    GuiSteps emptiedSteps;
    if (listed == Listed::Cached) {
        // The store as the last listing found it.
        bench->listOnce(count);
    }
    if (listed == Listed::FilesNew && bench->takeStoreJustMade()) {
        // One listing, reported but not counted, after the store was made (takeStoreJustMade).
        if (!DigitalIdsBench::touchFolder(folder)) {
            state.SkipWithError("cannot change the store's files");
            return;
        }
        printUnmeasured("new", "unmeasured listing after the store was made", shape, count,
                        bench->listOnce(count));
    }
    if (listed == Listed::AfterEmptied) {
        // One round unmeasured, so that every run starts from this store's listing, not from the store
        // listed before the benchmark (whose rows the first emptying would let go).
        if (!setStoreAside(folder, true) || !bench->listOnce(0).complete || !setStoreAside(folder, false) ||
            !DigitalIdsBench::touchFolder(folder)) {
            state.SkipWithError("cannot empty the store");
            return;
        }
        printUnmeasured("after emptied", "unmeasured round from the store listed before", shape, count,
                        bench->listOnce(count));
    }
    const int peerEvery = std::max<int>(1, static_cast<int>(state.max_iterations) / runCount(PeerRuns));
    int run = 0;
    LoadBand::holdRow(state);
    for (auto _ : state) {
        std::string emptied;
        if (listed == Listed::AfterEmptied) {
            if (!setStoreAside(folder, true)) {
                state.SkipWithError("cannot empty the store");
                return;
            }
            const DigitalIdsBench::Listing none = bench->listOnce(0);
            if (!setStoreAside(folder, false) || !none.complete) {
                state.SkipWithError("cannot list the emptied store");
                return;
            }
            emptiedSteps.add(none.steps);
            char text[160];
            std::snprintf(text, sizeof text, "emptied store %.1f ms, %.1f ms CPU, step %.1f / %.1f ms; ", none.ms,
                          none.cpuMs, none.steps.wallMs, none.steps.cpuMs);
            emptied = text + none.longSteps;
        }
        if (listed != Listed::Cached && !DigitalIdsBench::touchFolder(folder)) {
            state.SkipWithError("cannot change the store's files");
            return;
        }
        const DigitalIdsBench::Listing listing = bench->listOnce(count);
        if (!listing.complete) {
            state.SkipWithError("the list does not hold the store's certificates");
            return;
        }
        ours.add(listing.ms, listing.cpuMs);
        steps.add(listing.steps);
        state.SetIterationTime(listing.ms / 1000);
        std::string theirs = "no peer run";
        if (run++ % peerEvery == 0) {
            if (!peer.run(bench->bench(), bench->bundlePath(shape, count), bench->onePath(shape, count))) {
                state.SkipWithError("openssl cannot list the bundle");
                return;
            }
            theirs = peer.last();
        }
        std::printf("  %s %s %d: %s%.1f ms, %.1f ms CPU, step %.1f / %.1f ms; %s; load %s\n", listedName(listed),
                    ShapeNames[shape], count, emptied.c_str(), listing.ms, listing.cpuMs, listing.steps.wallMs,
                    listing.steps.cpuMs, theirs.c_str(), loadAverageText().c_str());
        std::fputs(listing.longSteps.c_str(), stdout);
        std::fflush(stdout);
    }
    const std::string view = std::string(listedName(listed)) + " " + ShapeNames[shape];
    PeerSummary::instance().record(state, view, "openssl pkcs7 -print_certs, less its bare start", "certificates",
                                   count, ours, peer.work(), steps);
    state.counters["peer_start_ms"] = peer.bare.medianWall();
    state.counters["peer_start_cpu_ms"] = peer.bare.medianCpu();
    // Each run against the median of all: the steadiness the runs show.
    state.counters["worst_over_median"] = ours.medianWall() > 0 ? ours.worstWall() / ours.medianWall() : 0;
    if (listed == Listed::AfterEmptied) {
        state.counters["emptied_stall_ms"] = emptiedSteps.wallMs;
        state.counters["emptied_stall_cpu_ms"] = emptiedSteps.cpuMs;
    }
}

void BM_DigitalIdsList(benchmark::State& state)
{
    runList(state, Listed::Cached);
}

void BM_DigitalIdsListChanged(benchmark::State& state)
{
    runList(state, Listed::FilesNew);
}

void BM_DigitalIdsListAfterEmptied(benchmark::State& state)
{
    runList(state, Listed::AfterEmptied);
}

// The peer's peak resident memory over the bundle, in KiB (-1 when it cannot be told). Its own
// figure from the kernel would be this process's: a process spawned from the window shares the
// window's memory until it runs the peer, and the peak is kept across that. time(1), a small
// process, starts the peer and reports the peer's own peak.
long peerPeakKb(const BenchWindow& bench, const QString& bundle)
{
    const QString report = bench.path(QStringLiteral("peer-peak.txt"));
    const BenchWindow::ToolRun run =
        bench.runTool(QStringLiteral("/usr/bin/time"),
                      {"-f", "%M", "-o", report, "openssl", "pkcs7", "-inform", "DER", "-in", bundle,
                       "-print_certs", "-noout"});
    QFile figure(report);
    if (!run.ok || !figure.open(QIODevice::ReadOnly)) {
        return -1;
    }
    return figure.readAll().trimmed().toLong();
}

// A copy of the store in a folder of its own, its files links to the store's: listed, listed again
// with every file new, then emptied and listed.
void BM_DigitalIdsMemory(benchmark::State& state)
{
    const auto shape = static_cast<Shape>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    DigitalIdsBench* bench = benchOrSkip(state, shape, count);
    if (bench == nullptr) {
        return;
    }
    const QString root = bench->bench().path(QStringLiteral("memory-%1-%2").arg(shape).arg(count));
    const QString folder = root + QStringLiteral("/stores/CurrentUser/MY");
    for (auto _ : state) {
        QDir(root).removeRecursively();
        QDir().mkpath(folder);
        const QDir source(bench->storeFolder(shape, count));
        for (const QString& name : source.entryList({QStringLiteral("*.cer")}, QDir::Files)) {
            if (::link(QFile::encodeName(source.filePath(name)).constData(),
                       QFile::encodeName(folder + QLatin1Char('/') + name).constData()) != 0) {
                state.SkipWithError("cannot link the store's files");
                return;
            }
        }
        qputenv("KEYSTEAD_STORE_DIR", root.toLocal8Bit());
        // The window's state before its first listing of this store: the section open over an empty
        // folder, and nothing of the benchmark's own making left in the heap.
        const QStringList names = QDir(folder).entryList({QStringLiteral("*.cer")}, QDir::Files);
        const QString aside = root + QStringLiteral("/aside");
        QDir().mkpath(aside);
        for (const QString& name : names) {
            QFile::rename(folder + QLatin1Char('/') + name, aside + QLatin1Char('/') + name);
        }
        bench->listOnce(0);
        for (const QString& name : names) {
            QFile::rename(aside + QLatin1Char('/') + name, folder + QLatin1Char('/') + name);
        }
        malloc_trim(0);
        runFor(200);
        const long before = statusKb("VmRSS");
        const struct mallinfo2 heapBefore = mallinfo2();
        resetPeak();
        const DigitalIdsBench::Listing first = bench->listOnce(count);
        runFor(200);
        const long firstPeak = statusKb("VmHWM");
        const long listed = statusKb("VmRSS");
        DigitalIdsBench::touchFolder(folder);
        resetPeak();
        const DigitalIdsBench::Listing second = bench->listOnce(count);
        runFor(200);
        const long secondPeak = statusKb("VmHWM");
        const long listedAgain = statusKb("VmRSS");
        for (const QString& name : names) {
            QFile::remove(folder + QLatin1Char('/') + name);
        }
        const DigitalIdsBench::Listing emptied = bench->listOnce(0);
        runFor(500);
        const long afterEmptied = statusKb("VmRSS");
        const struct mallinfo2 heap = mallinfo2();
        if (!first.complete || !second.complete || !emptied.complete) {
            state.SkipWithError("the list does not hold the store's certificates");
            return;
        }
        const long peerPeak = peerPeakKb(bench->bench(), bench->bundlePath(shape, count));
        const long peerBarePeak = peerPeakKb(bench->bench(), bench->onePath(shape, count));
        const double perCertificate = (listed - before) / static_cast<double>(count);
        state.counters["rss_before_mib"] = before / 1024.0;
        state.counters["rss_listed_mib"] = listed / 1024.0;
        state.counters["kib_per_cert"] = perCertificate;
        state.counters["peak_first_mib"] = firstPeak / 1024.0;
        state.counters["peak_second_mib"] = secondPeak / 1024.0;
        state.counters["rss_emptied_mib"] = afterEmptied / 1024.0;
        state.counters["emptied_over_before_mib"] = (afterEmptied - before) / 1024.0;
        state.counters["heap_in_use_mib"] = (heap.uordblks + heap.hblkhd) / 1048576.0;
        state.counters["heap_in_use_before_mib"] = (heapBefore.uordblks + heapBefore.hblkhd) / 1048576.0;
        state.counters["openssl_peak_mib"] = peerPeak / 1024.0;
        std::printf(
            "  memory %s %d: before %.1f MiB, listed %.1f MiB (%.2f KiB a certificate; peak %.1f), listed "
            "again with every file new %.1f MiB (peak %.1f), emptied %.1f MiB (%+.1f MiB; heap in use "
            "%.1f MiB, %.1f MiB before); openssl's peak %.1f MiB (bare start %.1f MiB); load %s\n",
            ShapeNames[shape], count, before / 1024.0, listed / 1024.0, perCertificate, firstPeak / 1024.0,
            listedAgain / 1024.0, secondPeak / 1024.0, afterEmptied / 1024.0,
            (afterEmptied - before) / 1024.0, (heap.uordblks + heap.hblkhd) / 1048576.0,
            (heapBefore.uordblks + heapBefore.hblkhd) / 1048576.0, peerPeak / 1024.0, peerBarePeak / 1024.0,
            loadAverageText().c_str());
        std::fflush(stdout);
    }
    QDir(root).removeRecursively();
}

// The token comes into its reader, with the page shown, timed until the window shows it.
void BM_DigitalIdsTokenEvent(benchmark::State& state)
{
    const int page = static_cast<int>(state.range(0));
    DigitalIdsBench* bench = DigitalIdsBench::instance();
    if (bench == nullptr || !bench->bench().ok() || !bench->makeEventSetting()) {
        state.SkipWithError(bench != nullptr ? bench->bench().error().toUtf8().constData() : "not prepared");
        return;
    }
    qputenv("KEYSTEAD_STORE_DIR", bench->eventRoot().toLocal8Bit());
    constexpr CK_SLOT_ID slot = DigitalIdsBench::EventSlot;
    Runs runs;
    GuiSteps steps;
    MainWindow& window = bench->bench().window();
    for (auto _ : state) {
        // Out of its reader, the page shown and settled.
        if (bench->bench().rowRead(slot)) {
            bench->module<int (*)(CK_SLOT_ID)>("simp11_remove_token")(slot);
            runUntil([&] { return !bench->bench().rowRead(slot); });
        }
        QVector<int> rows;
        if (page == 2) {
            window.on_digitalIDsRadioButton_clicked();
            rows = bench->eventRows();
            if (rows.size() != DigitalIdsBench::EventIds || !bench->rowsShowToken(rows, false)) {
                state.SkipWithError("the list does not hold the token's certificates");
                return;
            }
        } else {
            window.on_tokensRadioButton_clicked();
        }
        runFor(500);
        const int reads = bench->bench().readsOf(slot);
        QElapsedTimer clock;
        clock.start();
        const double started = processCpuMs();
        bench->module<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(slot,
                                                                               DigitalIdsBench::EventToken);
        // The control loads the token into SoftHSM2 on this thread: the window's steps are watched
        // from its return on.
        bench->stall().start();
        const bool shown = runUntil([&] {
            return bench->bench().readsOf(slot) > reads && (page != 2 || bench->rowsShowToken(rows, true));
        });
        const double ms = clock.nsecsElapsed() / 1e6;
        const double cpuMs = processCpuMs() - started;
        runs.add(ms, cpuMs);
        state.SetIterationTime(ms / 1000);
        runFor(300);
        bench->stall().stop();
        steps.add(bench->stall().longest());
        if (!shown) {
            state.SkipWithError("the window did not show the token");
            return;
        }
        std::printf("  token event, page %d: %.1f ms, %.1f ms CPU, step %.1f / %.1f ms; load %s\n", page, ms, cpuMs,
                    bench->stall().longest().wallMs, bench->stall().longest().cpuMs, loadAverageText().c_str());
        std::fputs(bench->stall().describeLongSteps().c_str(), stdout);
        std::fflush(stdout);
    }
    PeerSummary::instance().record(state, page == 2 ? "token event, list shown" : "token event, tokens shown", "",
                                   "certificates", DigitalIdsBench::EventIds, runs, Runs(), steps);
}

void shapesAndSizes(benchmark::internal::Benchmark* bench)
{
    for (int count : {10, 500, 5000, 20000, 50000}) {
        bench->Args({Rsa2048, count});
    }
    for (Shape shape : {P384, Rsa4096, San50}) {
        bench->Args({shape, 20000});
    }
    bench->ArgNames({"shape", "count"})->Unit(benchmark::kMillisecond)->Iterations(runCount(RunCount))->UseManualTime();
}

// Measured first: the figures are the window's, before other stores were listed in this process.
BENCHMARK(BM_DigitalIdsMemory)
    ->Args({Rsa2048, 50000})
    ->Args({Rsa2048, 20000})
    ->ArgNames({"shape", "count"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigitalIdsListChanged)->Apply(shapesAndSizes);
BENCHMARK(BM_DigitalIdsTokenEvent)
    ->Arg(0)
    ->Arg(2)
    ->ArgName("page")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigitalIdsList)->Apply(shapesAndSizes);
// How steady the listings are: first listings of 20,000 each after the store was emptied (and its
// memory given back), and cached re-listings of 50,000, many runs each.
BENCHMARK(BM_DigitalIdsListAfterEmptied)
    ->Args({Rsa2048, 20000})
    ->ArgNames({"shape", "count"})
    ->Iterations(AfterEmptiedRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigitalIdsList)
    ->Name("BM_DigitalIdsListCachedSteadiness")
    ->Args({Rsa2048, 50000})
    ->ArgNames({"shape", "count"})
    ->Iterations(CachedLargestRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ProgramStart::prepareProcess();
    DigitalIdsBench bench;
    DigitalIdsBench::instance() = &bench;
    bench.prepare();
    return bench.bench().runBenchmarks(
        argc, argv, "bench_ui_digital_ids", [&] { return bench.bench().build() && bench.warmUp(); },
        [] { PeerSummary::instance().print("certificate"); });
}

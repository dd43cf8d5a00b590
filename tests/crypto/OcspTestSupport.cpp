/*
 * Loads the OCSP test fixtures and runs the fixture script and other command line tools for the
 * OCSP tests. Every name goes through resolve, so a relative name is joined to the build-time
 * fixture folder while an absolute path passes unchanged. The loaders read the whole file, parse
 * it as PEM or DER, and report a failed read or parse as a non-fatal test failure, returning what
 * they got, which may be null or empty. run and issueWithResponderPort start a child process with
 * merged output and wait for it only for a bounded time.
 */
#include "tests/crypto/OcspTestSupport.h"

#include <openssl/pem.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace ocsptest {

namespace {

QString resolve(const QString& name)
{
    // An absolute path passes through, so files that issueWithResponderPort writes into a
    // temporary folder load through the same helpers as the fixed fixtures.
    return QDir::isAbsolutePath(name) ? name : fixture(name);
}

} // namespace

QString fixture(const QString& name)
{
    return QStringLiteral(KEYSTEAD_OCSP_FIXTURES "/") + name;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A failed open only records a failure: readAll on the unopened file then yields empty bytes,
    // which the parsers below reject, adding their own failure.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return file.readAll();
}

X509Ptr loadCertificate(const QString& name)
{
    const QByteArray pem = readFile(resolve(name));
    BioPtr bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    X509Ptr certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(certificate) << qPrintable(name);
    return certificate;
}

EvpPkeyPtr loadKey(const QString& name)
{
    const QByteArray pem = readFile(resolve(name));
    BioPtr bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    EvpPkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(key) << qPrintable(name);
    return key;
}

X509AcPtr loadAttributeCertificate(const QString& path)
{
    const QByteArray der = readFile(resolve(path));
    const auto* in = reinterpret_cast<const unsigned char*>(der.constData());
    // d2i_X509AC advances the local pointer `in`, not the buffer, so `der` stays intact until the
    // function returns.
    X509AcPtr ac(d2i_X509AC(nullptr, &in, der.size()));
    EXPECT_TRUE(ac) << qPrintable(path);
    return ac;
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // After 30 seconds the child is killed and reaped, so a hung tool fails the test instead of
    // stalling the suite; whatever output came before the kill is still returned.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "no end: " << qPrintable(program + ' ' + arguments.join(' '));
    }
    return QString::fromUtf8(process.readAll());
}

bool issueWithResponderPort(const QString& folder, int port)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"),
                  {QStringLiteral(KEYSTEAD_OCSP_FIXTURE_SCRIPT), QStringLiteral("issue"),
                   QStringLiteral(KEYSTEAD_OCSP_FIXTURES), folder, QString::number(port)});
    const bool finished = process.waitForFinished(60000);
    // A timeout and a nonzero exit both fail; the tool's merged output goes into the failure
    // message.
    EXPECT_TRUE(finished && process.exitCode() == 0) << process.readAll().constData();
    return finished && process.exitCode() == 0;
}

} // namespace ocsptest

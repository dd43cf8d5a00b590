// Digital IDs on the worker: export to a PKCS#12 file (with the chain from the system stores),
// checked with the openssl command line.
#include <QFile>
#include <QProcess>
#include <optional>

#include "StoreTestSupport.h"
#include "crypto/QDigitalID.h"
#include "tests/token/WorkerFixture.h"

using namespace KeysteadTest;

namespace {

const QString Password = QStringLiteral("export pass");

QString storeFixture(const char* name)
{
    return QString::fromStdString(storetest::fixturePath(name));
}

// The openssl command line's standard output and error; nothing when it fails.
std::optional<QString> openssl(const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("openssl"), arguments);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        ADD_FAILURE() << "openssl " << arguments.join(' ').toStdString() << "\n"
                      << tool.readAll().toStdString();
        return std::nullopt;
    }
    return QString::fromUtf8(tool.readAll());
}

class FeaturesDigitalIdTest : public WorkerFixture
{
protected:
    // Alice's digital ID, with the CA certificates named (store fixtures) carried in the file.
    QDigitalID alice(const QStringList& carried = {})
    {
        const QString path = m_dir.filePath("alice-in.p12");
        QStringList arguments{"pkcs12",   "-export",
                              "-in",      storeFixture("leaf.pem"),
                              "-inkey",   storeFixture("leaf.key"),
                              "-passout", "pass:in",
                              "-out",     path};
        if (!carried.isEmpty()) {
            QFile bundle(m_dir.filePath("carried.pem"));
            EXPECT_TRUE(bundle.open(QIODevice::WriteOnly));
            for (const QString& name : carried) {
                bundle.write(TempDir::readFile(storeFixture(name.toLatin1().constData())));
            }
            bundle.close();
            arguments << "-certfile" << bundle.fileName();
        }
        EXPECT_TRUE(openssl(arguments).has_value());
        QDigitalID id;
        EXPECT_EQ(id.open(path, QStringLiteral("in")), 0u);
        return id;
    }

    // `openssl pkcs12 -info` of an exported file: certificates only.
    QString info(const QString& path) const
    {
        return openssl({"pkcs12", "-info", "-nokeys", "-in", path, "-passin", "pass:" + Password})
            .value_or(QString());
    }
};

TEST_F(FeaturesDigitalIdTest, ExportAddsTheChainOfTheSystemStores)
{
    storetest::StoreRoot root;
    root.putCertificate(false, "MY", "leaf");
    root.putCertificate(false, "CA", "inter");
    root.putCertificate(false, "ROOT", "root");

    const QString path = m_dir.filePath("alice.p12");
    const QList<Emission> answer =
        request("exportDigitalID", Q_ARG(QDigitalID, alice()), Q_ARG(QString, path), Q_ARG(QString, Password),
                Q_ARG(QString, QString("Alice Store")));
    ASSERT_EQ(names(answer), (QStringList{"messageInformation", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments.value(0).toString(), "Digital ID 'Alice Store' was exported successfully.");

    const QString text = info(path);
    ASSERT_FALSE(text.isEmpty()) << "openssl cannot open the exported file";
    EXPECT_EQ(text.count("-----BEGIN CERTIFICATE-----"), 3) << text.toStdString();
    EXPECT_TRUE(text.contains("friendlyName: Alice Store")) << text.toStdString();
    EXPECT_TRUE(text.contains("CN=Keystead Store Root") || text.contains("CN = Keystead Store Root"));
}

TEST_F(FeaturesDigitalIdTest, ExportWithoutAStoreChainKeepsTheCarriedCertificates)
{
    storetest::StoreRoot emptyStores;
    const QString path = m_dir.filePath("alice.p12");
    const QList<Emission> answer =
        request("exportDigitalID", Q_ARG(QDigitalID, alice({"inter.pem"})), Q_ARG(QString, path),
                Q_ARG(QString, Password), Q_ARG(QString, QString("Alice")));
    ASSERT_EQ(names(answer), (QStringList{"messageInformation", "closeWaitDialog"}));
    const QString text = info(path);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(text.count("-----BEGIN CERTIFICATE-----"), 2) << text.toStdString();
    EXPECT_TRUE(text.contains("friendlyName: Alice")) << text.toStdString();
}

TEST_F(FeaturesDigitalIdTest, ExportToAFolderThatIsNotThereReportsTheFile)
{
    storetest::StoreRoot emptyStores;
    const QList<Emission> answer = request("exportDigitalID", Q_ARG(QDigitalID, alice()),
                                           Q_ARG(QString, m_dir.filePath("no/such/alice.p12")),
                                           Q_ARG(QString, Password), Q_ARG(QString, QString("Alice")));
    ASSERT_EQ(names(answer), (QStringList{"messageError", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments.value(0).toString(),
              "Failed to export Digital ID. Cannot read from file (0x80001004).");
}

TEST_F(FeaturesDigitalIdTest, ExportOfAnEmptyDigitalIdFailsInOpenssl)
{
    storetest::StoreRoot emptyStores;
    const QList<Emission> answer =
        request("exportDigitalID", Q_ARG(QDigitalID, QDigitalID()), Q_ARG(QString, m_dir.filePath("x.p12")),
                Q_ARG(QString, Password), Q_ARG(QString, QString("X")));
    ASSERT_EQ(names(answer), (QStringList{"messageError", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments.value(0).toString(),
              "Failed to export Digital ID. Occured an error on openssl (0x80001018).");
    EXPECT_FALSE(QFile::exists(m_dir.filePath("x.p12")));
}

} // namespace

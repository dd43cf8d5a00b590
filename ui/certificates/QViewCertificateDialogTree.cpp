// The "General Information" tree of the certificate viewer: its rows, their texts and their look.
#include "ui/certificates/QViewCertificateDialog.h"

#include "crypto/QCertificate.h"
#include "crypto/QSystemCertificate.h"
#include "foundation/TextHelpers.h"
#include "ui/framework/InformationTreeStyle.h"
#include "ui/framework/UniformRowHeights.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui_QViewCertificateDialog.h"

#include <openssl/obj_mac.h>

#include <QAction>
#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QTreeWidgetItemIterator>
#include <iterator>

namespace {

constexpr int SummaryLength = 50;
// The status row appears only when daysToExpire() is at most this: 31 days adds no row, 30 adds
// "will expire in 30 days".
constexpr int StatusDays = 30;

const QString DateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// One flag bit with its name, left untranslated here and marked for the translator; namesOfBits
// translates it in the "QViewCertificateDialog" context when the row is built.
struct NamedBit
{
    int bit;
    const char* name;
};

// Each entry is tested with a bitwise AND against keyUsage(), and the names appear in the Usage
// group in this table's order, not in the certificate's.
const NamedBit KeyUsageNames[] = {
    {0x1, QT_TRANSLATE_NOOP("QViewCertificateDialog", "Digital Signature")},
    {0x2, QT_TRANSLATE_NOOP("QViewCertificateDialog", "Non Repudiation")},
    {0x4, QT_TRANSLATE_NOOP("QViewCertificateDialog", "Key Encipherment")},
    {0x8, QT_TRANSLATE_NOOP("QViewCertificateDialog", "Data Encipherment")},
    {0x10, QT_TRANSLATE_NOOP("QViewCertificateDialog", "Key Agreement")},
    {0x20, QT_TRANSLATE_NOOP("QViewCertificateDialog", "Certificate Signing")},
    {0x40, QT_TRANSLATE_NOOP("QViewCertificateDialog", "CRL Signing")},
    {0x80, QT_TRANSLATE_NOOP("QViewCertificateDialog", "Encryption")},
};

// Matched against extendedKeyUsage() the same way; this table's order is the order of the Extended
// Usage children.
const NamedBit ExtendedKeyUsageNames[] = {
    {0x200, QT_TRANSLATE_NOOP("QViewCertificateDialog", "Server Authentication")},
    {0x400, QT_TRANSLATE_NOOP("QViewCertificateDialog", "Client Authentication")},
    {0x800, QT_TRANSLATE_NOOP("QViewCertificateDialog", "Code Signing")},
    {0x1000, QT_TRANSLATE_NOOP("QViewCertificateDialog", "Secure Email")},
    {0x2000, QT_TRANSLATE_NOOP("QViewCertificateDialog", "IPSec Endpoint Authentication")},
    {0x4000, QT_TRANSLATE_NOOP("QViewCertificateDialog", "IPSec Tunnel Authentication")},
    {0x8000, QT_TRANSLATE_NOOP("QViewCertificateDialog", "IPSec User Authentication")},
    {0x10000, QT_TRANSLATE_NOOP("QViewCertificateDialog", "Time Stamping")},
    {0x20000, QT_TRANSLATE_NOOP("QViewCertificateDialog", "OCSP Authentication")},
};

// Maps an OpenSSL NID to a label translated in the "QObject" context.
struct NameAttribute
{
    int nid;
    const char* label;
};

// The labels of the name attributes the certificate lists, in its order of types.
const NameAttribute NameAttributeLabels[] = {
    {NID_commonName, QT_TRANSLATE_NOOP("QObject", "Common Name")},
    {NID_organizationalUnitName, QT_TRANSLATE_NOOP("QObject", "Organization Unit")},
    {NID_organizationName, QT_TRANSLATE_NOOP("QObject", "Organization")},
    {NID_localityName, QT_TRANSLATE_NOOP("QObject", "Locality")},
    {NID_stateOrProvinceName, QT_TRANSLATE_NOOP("QObject", "State")},
    {NID_countryName, QT_TRANSLATE_NOOP("QObject", "Country")},
    {NID_pkcs9_emailAddress, QT_TRANSLATE_NOOP("QObject", "Email")},
    {NID_telephoneNumber, QT_TRANSLATE_NOOP("QObject", "Telehpone")},
    {NID_domainComponent, QT_TRANSLATE_NOOP("QObject", "Domain Component")},
    {NID_ms_upn, QT_TRANSLATE_NOOP("QObject", "UPN")},
};

// Linear search of the table; a NID it does not list gives an empty label, so that child row shows
// only its value.
QString nameAttributeLabel(int nid)
{
    for (const NameAttribute& attribute : NameAttributeLabels) {
        if (attribute.nid == nid) {
            return QCoreApplication::translate("QObject", attribute.label);
        }
    }
    return {};
}

// Collects the translated names of the set bits in table order, e.g. bits 0x21 against
// KeyUsageNames give "Digital Signature" and "Certificate Signing"; `count` must not exceed the
// table's length, which callers take from std::size.
QStringList namesOfBits(int bits, const NamedBit* table, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        if ((bits & table[i].bit) != 0) {
            names << QCoreApplication::translate("QViewCertificateDialog", table[i].name);
        }
    }
    return names;
}

// "CN=..., O=..." of the components that have a value, in the order given.
QString summaryOf(const QList<QPair<const char*, QString>>& components)
{
    // Components with an empty value are skipped, so CN "A", an empty OU and O "B" give "CN=A,
    // O=B" with no bare "OU=".
    QStringList parts;
    for (const auto& component : components) {
        if (!component.second.isEmpty()) {
            parts << QLatin1String(component.first) + component.second;
        }
    }
    return parts.join(QStringLiteral(", "));
}

// Only the subject summary ends with its email addresses, joined by ", "; issuerSummary has no E=
// part.
QString subjectSummary(const QCertificate& certificate)
{
    return summaryOf({
        {"CN=", certificate.subjectCommonName()},
        {"OU=", certificate.subjectOrganizationUnit()},
        {"O=", certificate.subjectOrganization()},
        {"L=", certificate.subjectLocality()},
        {"S=", certificate.subjectStateorProvince()},
        {"C=", certificate.subjectCountry()},
        {"PC=", certificate.subjectPostalCode()},
        {"SA=", certificate.subjectStreetAddress()},
        {"BC=", certificate.subjectBusinessCategory()},
        {"PA=", certificate.subjectPostalAddress()},
        {"HI=", certificate.subjectHouseIdentifier()},
        {"TN=", certificate.subjectTelephoneNumber()},
        {"DC=", certificate.subjectDomainComponent()},
        {"UPN=", certificate.subjectUPN()},
        {"E=", certificate.subjectEmails().join(QStringLiteral(", "))},
    });
}

QString issuerSummary(const QCertificate& certificate)
{
    return summaryOf({
        {"CN=", certificate.issuerCommonName()},
        {"OU=", certificate.issuerOrganizationUnit()},
        {"O=", certificate.issuerOrganization()},
        {"L=", certificate.issuerLocality()},
        {"S=", certificate.issuerStateorProvince()},
        {"C=", certificate.issuerCountry()},
        {"PC=", certificate.issuerPostalCode()},
        {"SA=", certificate.issuerStreetAddress()},
        {"BC=", certificate.issuerBusinessCategory()},
        {"PA=", certificate.issuerPostalAddress()},
        {"HI=", certificate.issuerHouseIdentifier()},
        {"TN=", certificate.issuerTelephoneNumber()},
        {"DC=", certificate.issuerDomainComponent()},
        {"UPN=", certificate.issuerUPN()},
    });
}

// Where a shortened value keeps its whole text.
constexpr int FullValueRole = Qt::UserRole + 1;

// The tree takes the new item as a top-level row; it is returned so a caller can style it, as
// addStatusRow colours its value.
QTreeWidgetItem* addRow(QTreeWidget* tree, const QString& label, const QString& value)
{
    auto* item = new QTreeWidgetItem(QStringList{label, value});
    tree->addTopLevelItem(item);
    return item;
}

} // namespace

// Rows are added in display order, so the order of the calls below is the order the user sees; a
// usage group whose certificate has none of the table's bits adds no row at all.
void QViewCertificateDialog::fillInformationTree()
{
    const QCertificate& certificate = *m_record->certificate;
    QTreeWidget* tree = ui->generalInformationTreeWidget;
    // Called first, so that the status row, when there is one, is the top row.
    addStatusRow();
    tree->setColumnCount(2);
    tree->setColumnWidth(0, 300);
    tree->setColumnWidth(1, 350);
    setTreeWidgetDirection(tree);

    addRow(tree, tr("Version:"), certificate.version());
    addRow(tree, tr("Serial Number:"), toColonHex(certificate.serialNumber()));
    addNameGroup(tr("Owner Information"), subjectSummary(certificate), true);
    addNameGroup(tr("Issuer Information"), issuerSummary(certificate), false);
    addUsageGroup(tr("Usage"), namesOfBits(certificate.keyUsage(), KeyUsageNames, std::size(KeyUsageNames)));
    addUsageGroup(tr("Extended Usage"), namesOfBits(certificate.extendedKeyUsage(), ExtendedKeyUsageNames,
                                                    std::size(ExtendedKeyUsageNames)));
    addRow(tree, tr("Issuing date:"), certificate.issuingDate().toLocalTime().toString(DateFormat));
    addRow(tree, tr("Expiration date:"), certificate.expirationDate().toLocalTime().toString(DateFormat));
    // digest(1) is shown as the SHA1 fingerprint and digest(2) as the MD5 one, each as
    // colon-separated hex.
    addRow(tree, tr("SHA1 Fingerprint:"), toColonHex(certificate.digest(1)));
    addRow(tree, tr("MD5 Fingerprint:"), toColonHex(certificate.digest(2)));
    addRow(tree, tr("Public Key:"), certificate.sizeAndTypePubKey());
    styleInformationTree(tree);
    UniformRowHeights::keep(tree);
    // Last: spanning a row lays the tree out at once, and each row added or styled after it would
    // have it laid out (and its rows measured) again.
    spanUsageRows();
}

// Worked example: 12 days left and an end still ahead give "The certificate will expire in 12
// days"; 45 days give no row.
void QViewCertificateDialog::addStatusRow()
{
    const QCertificate& certificate = *m_record->certificate;
    const int days = certificate.daysToExpire();
    if (days > StatusDays) {
        return;
    }
    // A certificate is expired once its end has passed; one that ends later today is still valid.
    QString status;
    // The end-passed test comes before days <= 0, so a certificate past its end reads as expired
    // whatever its day count.
    if (certificate.expirationDate() < QDateTime::currentDateTimeUtc()) {
        status = tr("The certificate has expired");
    } else if (days <= 0) {
        status = tr("The certificate will expire today");
    } else {
        status = tr("The certificate will expire in %1 days").arg(days);
    }
    QTreeWidgetItem* item = addRow(ui->generalInformationTreeWidget, tr("Status:"), status);
    // Only the value column turns red; the "Status:" label keeps the tree's colour.
    item->setForeground(1, QBrush(QColor(QStringLiteral("red"))));
}

void QViewCertificateDialog::addNameGroup(const QString& label, const QString& summary, bool subject)
{
    const QCertificate& certificate = *m_record->certificate;
    // The lists are paired by index, and the loop below stops at the shorter one, so a length
    // mismatch drops trailing entries instead of reading past either list.
    QList<int> nids;
    QStringList values;
    if (subject) {
        certificate.subject(nids, values);
    } else {
        certificate.issuer(nids, values);
    }
    // The summary is escaped before summaryRow shortens it, so the shown text and the whole text
    // kept for copying are both escaped.
    QTreeWidgetItem* group = summaryRow(label, escapeNonPrintable(summary));
    for (int i = 0; i < nids.size() && i < values.size(); ++i) {
        addNameValueItem(group, nameAttributeLabel(nids.at(i)), escapeNonPrintable(values.at(i)));
    }
    ui->generalInformationTreeWidget->addTopLevelItem(group);
}

void QViewCertificateDialog::addUsageGroup(const QString& label, const QStringList& names)
{
    // With no names the group is left out entirely rather than shown empty.
    if (names.isEmpty()) {
        return;
    }
    QTreeWidgetItem* group = summaryRow(label, names.join(QStringLiteral(", ")));
    for (const QString& name : names) {
        // Each child has text only in column 0; spanUsageRows picks exactly such rows to span both
        // columns.
        group->addChild(new QTreeWidgetItem(QStringList{name}));
    }
    ui->generalInformationTreeWidget->addTopLevelItem(group);
}

QTreeWidgetItem* QViewCertificateDialog::summaryRow(const QString& label, const QString& summary)
{
    // Column 1 shows the summary shortened to SummaryLength; the whole text goes under
    // FullValueRole, where copyText looks first.
    auto* row = new QTreeWidgetItem(QStringList{label, elideText(summary, SummaryLength)});
    row->setData(1, FullValueRole, summary);
    return row;
}

QString QViewCertificateDialog::copyText(const QTreeWidgetItem* item)
{
    // Rows made without summaryRow have no FullValueRole, so the QVariant is invalid and the shown
    // value is used, e.g. "[Usage]: Digital Signature, Key Encipherment" from a usage group.
    const QVariant whole = item->data(1, FullValueRole);
    return QStringLiteral("[%1]: %2").arg(item->text(0), whole.isValid() ? whole.toString() : item->text(1));
}

void QViewCertificateDialog::spanUsageRows()
{
    QTreeWidget* tree = ui->generalInformationTreeWidget;
    // The iterator walks every item, top-level rows and their children alike.
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        QTreeWidgetItem* item = *it;
        // A child with a label and no value spans both columns: each usage name, and a name
        // attribute whose value is empty; a child with an empty label keeps its two columns.
        if (item->parent() != nullptr && !item->text(0).isEmpty() && item->text(1).isEmpty()) {
            item->setFirstColumnSpanned(true);
        }
    }
}

void QViewCertificateDialog::installCopyActions()
{
    QTreeWidget* tree = ui->generalInformationTreeWidget;
    // With ActionsContextMenu the tree's own actions make up its right-click menu, so the two
    // actions added below are all it shows.
    tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(tr("&Copy"), this);
    auto* copyAll = new QAction(tr("&Copy all"), this);
    // Copy acts on the tree's current item and does nothing without one; Copy all takes only the
    // top-level rows, not their children.
    connect(copy, &QAction::triggered, this, &QViewCertificateDialog::contextMenuCopy);
    connect(copyAll, &QAction::triggered, this, &QViewCertificateDialog::contextMenuCopyAll);
    tree->addAction(copy);
    tree->addAction(copyAll);
}

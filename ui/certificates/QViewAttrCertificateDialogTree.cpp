// The "General Information" tree of the attribute-certificate viewer: its rows, how the codes and
// texts of the attribute-certificate readers become labels and summaries, and the rows' look.
#include "ui/certificates/QViewAttrCertificateDialog.h"

#include "crypto/QACertificate.h"
#include "crypto/QSystemACertificate.h"
#include "crypto/X509AC.h"
#include "foundation/Configuration.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "ui/framework/InformationTreeStyle.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui_QViewAttrCertificateDialog.h"

#include <openssl/obj_mac.h>

#include <QAction>
#include <QCoreApplication>
#include <QTreeWidgetItem>

namespace {

// Shown values longer than this many characters are shortened with elideText(). Top-level rows
// keep the whole text in hidden column 2; other rows keep it in a tool tip where one is set.
constexpr int SummaryLength = 50;
// A role, group or charging identity whose shown value is longer carries its whole value as tool tip.
constexpr int TipLength = 25;

// Dates are shown in local time in this form, for example 2030-01-31 23:59:59.
const QString DateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
// Joins the entries of a summary; once a summary is complete, its trailing separator is chopped by
// this string's size.
const QString Separator = QStringLiteral(", ");

// Maps a numeric name code of the readers to a label that is marked for translation in the
// "QObject" context and translated only when looked up.
struct CodeLabel
{
    int code;
    const char* label;
};

// Labels of the name codes the attribute-certificate readers deliver: general-name kinds, name
// attribute types and the readers' own item codes.
const CodeLabel CodeLabels[] = {
    {0, QT_TRANSLATE_NOOP("QObject", "Other Name")},
    {1, QT_TRANSLATE_NOOP("QObject", "Email")},
    {2, QT_TRANSLATE_NOOP("QObject", "DNS")},
    {3, QT_TRANSLATE_NOOP("QObject", "X400Name")},
    {5, QT_TRANSLATE_NOOP("QObject", "Edit Party Name")},
    {6, QT_TRANSLATE_NOOP("QObject", "URI")},
    {7, QT_TRANSLATE_NOOP("QObject", "IP Address")},
    // A registered ID shows its dotted value alone.
    {8, ""},
    {NID_commonName, QT_TRANSLATE_NOOP("QObject", "Common Name")},
    {NID_countryName, QT_TRANSLATE_NOOP("QObject", "Country")},
    {NID_localityName, QT_TRANSLATE_NOOP("QObject", "Locality")},
    {NID_stateOrProvinceName, QT_TRANSLATE_NOOP("QObject", "State")},
    {NID_organizationName, QT_TRANSLATE_NOOP("QObject", "Organization")},
    {NID_organizationalUnitName, QT_TRANSLATE_NOOP("QObject", "Organization Unit")},
    {NID_pkcs9_emailAddress, QT_TRANSLATE_NOOP("QObject", "Email")},
    {NID_serialNumber, QT_TRANSLATE_NOOP("QObject", "Serial Number")},
    {NID_streetAddress, QT_TRANSLATE_NOOP("QObject", "Street Address")},
    {NID_postalCode, QT_TRANSLATE_NOOP("QObject", "Postal Code")},
    {NID_businessCategory, QT_TRANSLATE_NOOP("QObject", "Business")},
    {NID_postalAddress, QT_TRANSLATE_NOOP("QObject", "Postal Address")},
    {NID_telephoneNumber, QT_TRANSLATE_NOOP("QObject", "Telehpone")},
    {NID_houseIdentifier, QT_TRANSLATE_NOOP("QObject", "House ID")},
    {10001, QT_TRANSLATE_NOOP("QObject", "Print Value")},
    {10002, QT_TRANSLATE_NOOP("QObject", "Service information")},
    {10003, QT_TRANSLATE_NOOP("QObject", "Authorization Information")},
    {10004, QT_TRANSLATE_NOOP("QObject", "Ident information")},
    {10005, QT_TRANSLATE_NOOP("QObject", "Policy Authority information")},
    {10006, QT_TRANSLATE_NOOP("QObject", "Group Name")},
    {10007, QT_TRANSLATE_NOOP("QObject", "First attribute field holds")},
    {NID_unknownAttribute, QT_TRANSLATE_NOOP("QObject", "Holder Data")},
    {10009, QT_TRANSLATE_NOOP("QObject", "Employee Number")},
    {10010, QT_TRANSLATE_NOOP("QObject", "CPF")},
};

// What the token's attribute certificate holds is shown as what it is: no control or direction
// character of it acts on the display.
void escape(QStringList& texts)
{
    for (QString& text : texts) {
        text = escapeNonPrintable(text);
    }
}

QString oidName(const QString& value)
{
    // The dotted OID is looked up under "OIDS/" in the OID names; callers treat an empty result as
    // no known name and keep the OID.
    return getOidName(QStringLiteral("OIDS/") + value);
}

void setTipWhenCut(QTreeWidgetItem* item, const QString& whole)
{
    // The text shown in column 1 is tested against 25, not against SummaryLength: a 30-character
    // value is shown whole and still gets its tip.
    if (item->text(1).size() > TipLength) {
        item->setToolTip(1, whole);
    }
}

} // namespace

QString QViewAttrCertificateDialog::getNameFromValue(const QString& nid) const
{
    // Any text containing a dot is taken as an OID and named through the OID names.
    if (nid.contains(QLatin1Char('.'))) {
        return oidName(nid);
    }
    // Otherwise the text must be a whole number listed in CodeLabels: "10006" gives "Group Name"
    // and code 8 gives an empty label, while "abc" or an unlisted number gives "Other".
    bool number = false;
    const int code = nid.toInt(&number);
    for (const CodeLabel& entry : CodeLabels) {
        if (number && entry.code == code) {
            return *entry.label == '\0' ? QString() : QCoreApplication::translate("QObject", entry.label);
        }
    }
    return QCoreApplication::translate("QObject", "Other");
}

QString QViewAttrCertificateDialog::fillpItemValue(const QStringList& names, const QStringList& values,
                                                   int format) const
{
    // No names give an empty summary, whatever the values hold.
    if (names.isEmpty()) {
        return {};
    }
    // An empty first name marks the whole list as unlabelled, so no entry gets a label.
    const bool unlabelled = names.constFirst().isEmpty();
    QStringList entries;
    // Pairs stop at the shorter list. Example: names {"10006", "8"} with values {"staff", "1.2.3"}
    // give "Group Name=staff, 1.2.3", and with ValuesOnly they give "staff, 1.2.3".
    for (int i = 0; i < names.size() && i < values.size(); ++i) {
        const QString label = unlabelled ? QString() : getNameFromValue(names.at(i));
        entries << (label.isEmpty() || format == ValuesOnly ? values.at(i)
                                                             : label + QLatin1Char('=') + values.at(i));
    }
    return entries.join(Separator);
}

QString QViewAttrCertificateDialog::fillpItemValueOID(const QStringList& names, const QStringList& values,
                                                      int format) const
{
    // Works on a copy: each value that has an OID name is replaced by that name, and the others
    // stay as read; the names are passed on unchanged.
    QStringList named = values;
    for (QString& value : named) {
        const QString name = oidName(value);
        if (!name.isEmpty()) {
            value = name;
        }
    }
    return fillpItemValue(names, named, format);
}

QTreeWidgetItem* QViewAttrCertificateDialog::addRow(const QString& label, const QString& value)
{
    // The value goes into both the shown column 1 and the hidden column 2 that the copy actions
    // read; callers may then shorten column 1.
    auto* item = new QTreeWidgetItem(QStringList{label, value, value});
    ui->generalInformationTreeWidget->addTopLevelItem(item);
    return item;
}

void QViewAttrCertificateDialog::clearLists()
{
    m_names.clear();
    m_values.clear();
    m_names2.clear();
    m_values2.clear();
}

void QViewAttrCertificateDialog::fillTreeWidget()
{
    const QACertificate& certificate = *m_record->attributeCertificate;
    // An unreadable certificate gets an error box over the parent, since this dialog is not shown
    // yet.
    if (certificate.isNull()) {
        LOG_ERROR << "The information cannot be displayed because a problem was found";
        QMessageDialog::showError(tr("The information cannot be displayed because a problem was found."),
                                  parentWidget(), nullptr);
        // Ended before the caller's exec(), which then returns at once instead of showing an empty viewer.
        done(QDialog::Rejected);
        return;
    }

    QTreeWidget* tree = ui->generalInformationTreeWidget;
    tree->setColumnCount(3);
    tree->setColumnWidth(0, 300);
    tree->setColumnWidth(1, 350);
    // Column 2 is hidden and has no width; it only stores whole values for copying.
    tree->setColumnWidth(2, 0);
    tree->setColumnHidden(2, true);
    setTreeWidgetDirection(tree);
    installCopyActions();

    addRow(tr("Version:"), certificate.version());
    addRow(tr("Serial Number:"), toColonHex(certificate.getSerialNumber()));
    // A group is added only when the reader returns 0. The lists are emptied afterwards either
    // way, so the issuer's reader starts with empty lists.
    if (certificate.getHolder(m_names, m_values) == 0) {
        addNameGroup(tr("Holder Information"));
    }
    clearLists();
    if (certificate.getIssuer(m_names, m_values) == 0) {
        addNameGroup(tr("Issuer Information"));
    }
    clearLists();
    addRow(tr("Valid not before:"), certificate.getNotBefore().toLocalTime().toString(DateFormat));
    addRow(tr("Valid not after:"), certificate.getNotAfter().toLocalTime().toString(DateFormat));
    addAttributes();
    addExtensions();
    // The tree is styled once all its rows exist, so the style reaches every row.
    styleInformationTree(tree);

    // The path comes last; when no path is found, it also hides the general-information heading.
    fillCertificationPath();
}

void QViewAttrCertificateDialog::installCopyActions()
{
    QTreeWidget* tree = ui->generalInformationTreeWidget;
    // With ActionsContextMenu, the tree's own actions form its context menu, so the two actions
    // added below make up the whole menu.
    tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(tr("&Copy"), this);
    auto* copyAll = new QAction(tr("&Copy all"), this);
    connect(copy, &QAction::triggered, this, &QViewAttrCertificateDialog::contextMenuCopy);
    connect(copyAll, &QAction::triggered, this, &QViewAttrCertificateDialog::contextMenuCopyAll);
    tree->addAction(copy);
    tree->addAction(copyAll);
}

void QViewAttrCertificateDialog::addNameGroup(const QString& label)
{
    // The values are escaped first, so the summary and the child rows both show the escaped texts.
    escape(m_values);
    const QString summary = fillpItemValue(m_names, m_values);
    // Column 1 shows the summary shortened and column 2 keeps it whole; each name and value also
    // gets a child row.
    QTreeWidgetItem* group = addRow(label, elideText(summary, SummaryLength));
    group->setText(2, summary);
    for (int i = 0; i < m_names.size() && i < m_values.size(); ++i) {
        addNameValueItem(group, getNameFromValue(m_names.at(i)), m_values.at(i));
    }
}

void QViewAttrCertificateDialog::addAttributes()
{
    const QACertificate& certificate = *m_record->attributeCertificate;
    const int count = certificate.getAttributesNumber();
    // Without attributes, a single plain row says so and m_attributesItem stays null; nothing
    // below runs, so no row needs that parent.
    if (count < 1) {
        ui->generalInformationTreeWidget->addTopLevelItem(
            new QTreeWidgetItem(QStringList{tr("No Attributes present")}));
        return;
    }
    m_attributesItem = new QTreeWidgetItem(QStringList{tr("Attributes")});
    ui->generalInformationTreeWidget->addTopLevelItem(m_attributesItem);
    QString summary;
    for (int i = 0; i < count; ++i) {
        // Each attribute starts with empty lists, which the readers below fill.
        clearLists();
        const int nid = certificate.getAttributeNID(i);
        // The attribute's NID picks the reader and the kind of rows; an unlisted NID shows each of
        // its values raw.
        switch (nid) {
        case NID_id_aca_authenticationInfo:
            addAttributeRow(tr("Authentication"), nid, i);
            break;
        case NID_id_aca_accessIdentity:
            addAttributeRow(tr("Identity Access"), nid, i);
            break;
        case NID_id_aca_chargingIdentity:
            addAttributeRow(tr("Charging Identity"), nid, i);
            break;
        case NID_id_aca_group:
            addAttributeRow(tr("Group"), nid, i);
            break;
        case NID_role:
            addRoleRows(i);
            break;
        case NID_unknownAttribute:
            addHolderDataRows(i);
            break;
        default:
            for (int j = 0; j < certificate.getAttributeValuesNumber(i); ++j) {
                addRawValueRow(i, j);
            }
            break;
        }
        // Roles and holder data enter the summary with what their last value left.
        if (!m_names.isEmpty()) {
            // Only readings that left names behind enter the summary, as values alone with OIDs
            // named; raw rows leave the lists empty and add nothing.
            summary += fillpItemValueOID(m_names, m_values, ValuesOnly) + Separator;
        }
        clearLists();
    }
    // Drops the last separator: "a, b, " becomes "a, b", and an empty summary stays empty.
    summary.chop(Separator.size());
    m_attributesItem->setText(1, elideText(summary, SummaryLength));
    m_attributesItem->setText(2, summary);
}

void QViewAttrCertificateDialog::addAttributeRow(const QString& label, int nid, int index)
{
    // Reads the attribute into both pairs; the second pair holds any nested part, which
    // fillAttribute() uses.
    m_record->attributeCertificate->getAttributes(m_names, m_values, m_names2, m_values2, index, nid);
    escape(m_values);
    escape(m_values2);
    const QString whole = fillpItemValueOID(m_names, m_values, ValuesOnly);
    // The row is built outside the tree; fillAttribute() gives it children and attaches it.
    m_attributeItem = new QTreeWidgetItem(QStringList{label, elideText(whole, SummaryLength)});
    // Only charging identities and groups get their whole value as a tool tip.
    if (nid == NID_id_aca_chargingIdentity || nid == NID_id_aca_group) {
        setTipWhenCut(m_attributeItem, whole);
    }
    fillAttribute(nid);
}

void QViewAttrCertificateDialog::addRoleRows(int index)
{
    const QACertificate& certificate = *m_record->attributeCertificate;
    X509_ATTRIBUTE* attribute = certificate.getAttribute(index);
    // Each value of the role attribute is one role with its own row, and the lists are emptied
    // before every value.
    for (int j = 0; j < certificate.getAttributeValuesNumber(index); ++j) {
        clearLists();
        certificate.getRole(m_names, m_values, m_names2, m_values2, attribute, j);
        escape(m_values);
        escape(m_values2);
        // The row's text joins the role name and the role authority, labelled where their codes
        // have labels and with OIDs named.
        const QString whole = fillpItemValueOID(m_names, m_values) + Separator + fillpItemValueOID(m_names2, m_values2);
        m_attributeItem = new QTreeWidgetItem(QStringList{tr("Role"), elideText(whole, SummaryLength)});
        setTipWhenCut(m_attributeItem, whole);
        // This call may delete the row when the role names neither part.
        fillAttribute(NID_role);
    }
}

void QViewAttrCertificateDialog::addHolderDataRows(int index)
{
    const QACertificate& certificate = *m_record->attributeCertificate;
    X509_ATTRIBUTE* attribute = certificate.getAttribute(index);
    for (int j = 0; j < certificate.getAttributeValuesNumber(index); ++j) {
        clearLists();
        certificate.getHolderData(m_names, m_values, attribute, j);
        // A value that the holder-data reader cannot name is shown raw under Attributes instead.
        if (m_names.isEmpty()) {
            addRawValueRow(index, j);
            continue;
        }
        escape(m_values);
        m_attributeItem = new QTreeWidgetItem(
            QStringList{tr("Holder Data"), elideText(fillpItemValueOID(m_names, m_values), SummaryLength)});
        fillAttribute(NID_unknownAttribute);
    }
}

void QViewAttrCertificateDialog::addRawValueRow(int index, int value)
{
    // A value the viewer has no reading for is still shown: by its type's OID and its bytes.
    const QACertificate& certificate = *m_record->attributeCertificate;
    const QString bytes = toColonHex(certificate.getAttributeValue(index, value));
    // The row goes straight under m_attributesItem: column 0 holds the attribute's OID and column
    // 1 its bytes as colon hex, shortened.
    auto* row = new QTreeWidgetItem(
        m_attributesItem, QStringList{certificate.getAttributeOid(index), elideText(bytes, SummaryLength)});
    setTipWhenCut(row, bytes);
}

void QViewAttrCertificateDialog::fillAttribute(int nid)
{
    // The row is taken out of m_attributeItem, so a second call for the same row does nothing; the
    // row is attached only at the end, once complete.
    QTreeWidgetItem* row = m_attributeItem;
    if (row == nullptr) {
        return;
    }
    m_attributeItem = nullptr;
    // A role gets up to two children, one for each part that has a text.
    if (nid == NID_role) {
        const struct
        {
            QString label;
            QString whole;
        } parts[] = {
            {tr("Role Name"), m_names.isEmpty() ? QString() : fillpItemValueOID(m_names, m_values)},
            {tr("Role Authority"), m_names2.isEmpty() ? QString() : fillpItemValueOID(m_names2, m_values2)},
        };
        for (const auto& part : parts) {
            if (part.whole.isEmpty()) {
                continue;
            }
            auto* child = new QTreeWidgetItem(row, QStringList{part.label, elideText(part.whole, SummaryLength)});
            setTipWhenCut(child, part.whole);
        }
        // A role that names neither a role nor an authority shows nothing.
        if (row->childCount() == 0) {
            // The row was never added to a tree, so deleting it leaves nothing behind in the view.
            delete row;
            return;
        }
    } else if (nid == NID_id_aca_chargingIdentity || nid == NID_id_aca_group) {
        // The policy authority (the second pair) is not shown.
        for (int i = 0; i < m_names.size() && i < m_values.size(); ++i) {
            // Each value is shown by its OID name when one is known, otherwise as read.
            const QString name = oidName(m_values.at(i));
            addNameValueItem(row, getNameFromValue(m_names.at(i)), name.isEmpty() ? m_values.at(i) : name);
        }
    } else if (m_names2.isEmpty()) {
        // Without a nested part, each name and value becomes one child row.
        for (int i = 0; i < m_names.size() && i < m_values.size(); ++i) {
            addNameValueItem(row, getNameFromValue(m_names.at(i)), m_values.at(i));
        }
    } else {
        // One row per item of the attribute; the first carries the names of the nested part.
        for (int i = 0; i < m_names.size() && i < m_values.size(); ++i) {
            // The sub-row's label is this item as "label=value", and its column 1 summarises the
            // nested part.
            const QString item = fillpItemValue({m_names.at(i)}, {m_values.at(i)});
            auto* sub = new QTreeWidgetItem(
                row, QStringList{item, elideText(fillpItemValueOID(m_names2, m_values2), SummaryLength)});
            for (int k = 0; k < m_names2.size() && k < m_values2.size(); ++k) {
                addNameValueItem(sub, getNameFromValue(m_names2.at(k)), m_values2.at(k));
            }
            // The nested lists are emptied after the first item, so later sub-rows get no nested
            // children and an empty column 1.
            m_names2.clear();
            m_values2.clear();
        }
    }
    // m_attributesItem is set at this point, since this method is reached only through
    // addAttributes() when there is at least one attribute.
    m_attributesItem->addChild(row);
}

void QViewAttrCertificateDialog::addExtensions()
{
    const QACertificate& certificate = *m_record->attributeCertificate;
    const int count = certificate.getExtensionsNumber();
    // Unlike attributes, a certificate without extensions gets no row at all.
    if (count <= 0) {
        return;
    }
    auto* extensions = new QTreeWidgetItem(QStringList{tr("Extensions")});
    ui->generalInformationTreeWidget->addTopLevelItem(extensions);
    LOG_DEBUG << "Number of extensions present = " << count;
    QString summary;
    for (int i = 0; i < count; ++i) {
        QStringList names;
        QStringList values;
        // An extension that the reader fails on, or that yields no names or no values, is left
        // out; every other extension shows its last name and value.
        if (certificate.getExtension(names, values, i) != 0 || names.isEmpty() || values.isEmpty()) {
            continue;
        }
        QString label = names.constLast();
        QString value = escapeNonPrintable(values.constLast());
        // The OID names under "Extensions/" give a key; three known keys get translated labels,
        // and any other extension keeps its name as read.
        const QString key = getOidName(QStringLiteral("Extensions/") + label);
        if (key == QLatin1String("friendlyName")) {
            label = QCoreApplication::translate("QObject", "Friendly Name");
        } else if (key == QLatin1String("autonomousCert")) {
            label = QCoreApplication::translate("QObject", "Autonomous Attribute Certificate");
            // An autonomous-certificate extension always shows "Yes", whatever its value holds.
            value = tr("Yes");
        } else if (key == QLatin1String("contentVersion")) {
            label = QCoreApplication::translate("QObject", "Content Version");
        }
        new QTreeWidgetItem(extensions, QStringList{label, value, value});
        // The summary labels each entry and, unlike the other groups, is shown unshortened in
        // column 1.
        summary += label + QLatin1Char('=') + value + Separator;
    }
    summary.chop(Separator.size());
    extensions->setText(1, summary);
    extensions->setText(2, summary);
}

#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QPKCSManager;
class QSystemACertificate;
class QSystemCertificate;
class QTreeWidgetItem;

namespace Ui {
class QViewAttrCertificateDialog;
}

// Shows one attribute certificate of a token: its fields as a tree (holder, issuer, validity,
// attributes, extensions), the certificates of the token that issued it (its certification path),
// and, where the configuration allows it and the certificate names an OCSP responder, a button that
// verifies it (OCSP, then its issuer's chain). Run modally; it ends through Close or Escape.
//
// Like the certificate viewer it works on a copy: the caller's record stays as it was, and a slot
// event that drops the token certificates of its path changes nothing in an open viewer.
//
// Caller (a token object of type CKC_X_509_ATTR_CERT):
//     QSystemACertificate record;
//     if (record.attributeCertificate->open(value, FormatCertificate) == 0) {
//         QViewAttrCertificateDialog dialog(manager, &record, parent);
//         ModalRunner::exec(dialog);
//     }
// A record without an attribute certificate gets an error box over `parent`; exec() then returns
// 0 at once, showing nothing.
class QViewAttrCertificateDialog : public QBaseDialog
{
    Q_OBJECT

public:
    // The summary of a list pair: 0 writes "label=value" where the code has a label, 1 the values alone.
    enum FORMAT
    {
        LabelledValues = 0,
        ValuesOnly = 1,
    };

    // `manager` may be null: the viewer then shows no certification path.
    QViewAttrCertificateDialog(QPKCSManager* manager, const QSystemACertificate* certificate, QWidget* parent);
    ~QViewAttrCertificateDialog() override;

signals:
    void updateMainStatus(const QString& text);

private slots:
    void on_saveButton_clicked();
    void onverifyButton_clicked();
    void on_generalInformationTreeWidget_itemExpanded(QTreeWidgetItem* pItem);
    void on_rootCertficatesTreeWidget_itemDoubleClicked(QTreeWidgetItem* pItem, int column);
    void on_generalInformationTreeWidget_itemCollapsed(QTreeWidgetItem* pItem);

    // The information tree (QViewAttrCertificateDialogTree.cpp).
    void fillTreeWidget();
    void fillAttribute(int nid);
    QString fillpItemValue(const QStringList& names, const QStringList& values, int format = LabelledValues) const;
    QString fillpItemValueOID(const QStringList& names, const QStringList& values,
                              int format = LabelledValues) const;
    QString getNameFromValue(const QString& nid) const;

    void contextMenuCopy();
    void contextMenuCopyAll();

public slots:
    // Every top-level row of the information tree as "[label]: full value", one line each.
    QString allInfoToText();

private:
    void installCopyActions();
    QTreeWidgetItem* addRow(const QString& label, const QString& value);
    void addNameGroup(const QString& label);
    void addAttributes();
    void addAttributeRow(const QString& label, int nid, int index);
    void addRoleRows(int index);
    void addHolderDataRows(int index);
    void addRawValueRow(int index, int value);
    void addExtensions();
    void clearLists();
    void fillCertificationPath();

    std::unique_ptr<Ui::QViewAttrCertificateDialog> ui;
    QPKCSManager* m_manager;
    // The viewed attribute certificate, carrying the path's certificates once the path is built.
    std::unique_ptr<QSystemACertificate> m_record;
    // From the issuer towards the root; records of the token certificate cache, shared with it.
    QList<QSharedPointer<QSystemCertificate>> m_path;
    QTreeWidgetItem* m_expandedItem = nullptr;

    // What the readers of the attribute certificate deliver: name codes and value texts, and a
    // second pair for a nested part. Emptied after every attribute.
    QStringList m_names;
    QStringList m_values;
    QStringList m_names2;
    QStringList m_values2;
    // The rows being built.
    QTreeWidgetItem* m_attributesItem = nullptr;
    QTreeWidgetItem* m_attributeItem = nullptr;

};

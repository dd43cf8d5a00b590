#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <memory>

class QCertificate;
class QPKCSManager;
class QSystemCertificate;
class QTreeWidgetItem;

namespace Ui {
class QViewCertificateDialog;
}

// Shows one X.509 certificate: its fields as a tree, the CA certificates found for it in the
// system stores and among the token certificates (its certification path), and buttons to verify
// it (chain and OCSP) and to save it as PEM. Run modally; it ends only through Close or Escape.
//
// The dialog works on copies: the certificate and record it is given, and every record of its
// path, are its own, so the caller's record may go (and a slot event may drop the token
// certificates it found) while it is open. Nothing the caller holds is changed.
//
// Callers:
//   a store or cache record       QViewCertificateDialog dialog(manager, *record, parent);
//   a token object's CKA_VALUE,   QCertificate certificate;
//   a file                        if (certificate.open(der, FormatCertificate) == 0)  // or open(path)
//                                     QViewCertificateDialog dialog(manager, certificate, parent);
//   then                          ModalRunner::exec(dialog);
class QViewCertificateDialog : public QBaseDialog
{
    Q_OBJECT

public:
    // `pkcsManager` may be null: the path then holds only what the system stores give.
    QViewCertificateDialog(QPKCSManager* pkcsManager, const QSystemCertificate& record, QWidget* parent);
    // A certificate without a record: no label, no token or store.
    QViewCertificateDialog(QPKCSManager* pkcsManager, const QCertificate& certificate, QWidget* parent);
    ~QViewCertificateDialog() override;

signals:
    void updateMainStatus(const QString& text);

private slots:
    void on_saveButton_clicked();
    void on_rootCertficatesTreeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_generalInformationTreeWidget_itemExpanded(QTreeWidgetItem* item);
    void onverifyButton_clicked();
    void contextMenuCopy();
    void contextMenuCopyAll();

public slots:
    // Every top-level row of the information tree as "[label]: value", one line each, with the
    // whole value of a row that shows it shortened.
    QString allInfoToText();

private:
    QViewCertificateDialog(QPKCSManager* pkcsManager, std::unique_ptr<QSystemCertificate> record,
                           QWidget* parent);

    // The information tree (QViewCertificateDialogTree.cpp).
    void fillInformationTree();
    void addStatusRow();
    void addNameGroup(const QString& label, const QString& summary, bool subject);
    void addUsageGroup(const QString& label, const QStringList& names);
    void spanUsageRows();
    void installCopyActions();
    // A group row that shows its summary shortened and keeps it whole for the copies.
    static QTreeWidgetItem* summaryRow(const QString& label, const QString& summary);
    // "[label]: value" of a row, the value whole.
    static QString copyText(const QTreeWidgetItem* item);

    void findCertificationPath();
    void fillCertificationPath();

    std::unique_ptr<Ui::QViewCertificateDialog> ui;
    QPKCSManager* m_pkcsManager;
    // The viewed certificate, carrying the path's CA certificates once the path is built.
    std::unique_ptr<QSystemCertificate> m_record;
    // Nearest issuer first. Records from the stores are this dialog's own; those of the token
    // certificate cache are shared with it, which never changes a published record.
    QList<QSharedPointer<QSystemCertificate>> m_caChain;
    // Owned by the information tree, which keeps its rows while the dialog lives.
    QTreeWidgetItem* m_expandedItem = nullptr;
};

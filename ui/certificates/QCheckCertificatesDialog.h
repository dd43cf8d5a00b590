#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QList>
#include <memory>
#include <p11-kit/pkcs11.h>

class QPKCSManager;
class QSystemCertificate;
class QTreeWidgetItem;

namespace Ui {
class QCheckCertificatesDialog;
}

// Warns of the certificates the expiry check found (ExpiringCertificates): who each one was issued
// to and by, when it expires and where it lives; the user can view each one and silence the warning
// for the listed certificates. Any slot event ends it with 0. Run modally; the caller ignores the
// result.
class QCheckCertificatesDialog : public QBaseDialog
{
    Q_OBJECT

public:
    // `certificates` stays the caller's and must outlive the dialog. The box "Don't show this
    // warning again" starts ticked when `ignoredCount` is above 0 and equals the number of
    // certificates (all of them silenced already). `manager` may be null.
    QCheckCertificatesDialog(QPKCSManager* manager, QList<QSystemCertificate*>* certificates, int ignoredCount,
                             QWidget* parent);
    ~QCheckCertificatesDialog() override;

private slots:
    void on_viewCertificateButton_clicked();
    void on_certficatesTreeWidget_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void on_certficatesTreeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_warningCheckBox_stateChanged(int state);
    void slotsChanged(CK_ULONG slotID, int status);

private:
    std::unique_ptr<Ui::QCheckCertificatesDialog> ui;
    QPKCSManager* m_manager;
    QList<QSystemCertificate*>* m_certificates;
    QTreeWidgetItem* m_currentItem = nullptr;
};

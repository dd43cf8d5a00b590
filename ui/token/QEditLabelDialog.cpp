#include "ui/token/QEditLabelDialog.h"

#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "token/Features.h"
#include "token/QPKCSManager.h"
#include "ui/framework/QWaitDialog.h"
#include "ui/token/DialogRead.h"
#include "ui_QEditLabelDialog.h"

#include <QByteArray>
#include <QVariant>

namespace {

constexpr int Category = ModeBasic;

} // namespace

QEditLabelDialog::QEditLabelDialog(Features* worker, QPKCSManager* manager, CK_SESSION_HANDLE session,
                                   CK_OBJECT_HANDLE object, QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::QEditLabelDialog>()), m_manager(manager), m_worker(worker),
      m_session(session), m_object(object)
{
    TRACE_SCOPE(Category);
    // The queued request carries the object handle by this name.
    qRegisterMetaType<CK_OBJECT_HANDLE>("CK_OBJECT_HANDLE");
    ui->setupUi(this);
    ui->labelEdit->setFocus(Qt::OtherFocusReason);
    connect(m_worker, &Features::done, this, &QEditLabelDialog::dones);
    connect(m_manager, &QPKCSManager::slotsChanged, this, &QEditLabelDialog::slotsChanged);
    m_read = std::make_unique<DialogRead>(this);
    // Empty when the label cannot be read: the user may still give one.
    m_read->start<QString>(
        [manager = m_manager, session = m_session, object = m_object] {
            QVariant label;
            if (manager->getAttributeValue(session, object, CKA_LABEL, &label) != CKR_OK) {
                return QString();
            }
            return QString::fromUtf8(label.toByteArray());
        },
        [this](QString label) { ui->labelEdit->setText(label); });
}

QEditLabelDialog::~QEditLabelDialog() = default;

void QEditLabelDialog::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    hide();
    // The request carries its own copy of the bytes, without a terminating zero.
    const QByteArray label = ui->labelEdit->text().toUtf8();
    m_waitDialog = QWaitDialog::create(tr("The label is being edited."), this, 1.0);
    m_worker->setSession(m_session);
    QMetaObject::invokeMethod(m_worker, "editLabel", Qt::AutoConnection, Q_ARG(CK_OBJECT_HANDLE, m_object),
                              Q_ARG(QByteArray, label));
    m_waitDialog->startExec();
}

void QEditLabelDialog::dones(int v)
{
    TRACE_SCOPE(Category);
    if (m_waitDialog == nullptr) {
        return;
    }
    m_waitDialog->close();
    m_waitDialog = nullptr;
    done(v != 0 ? 1 : 0);
}

void QEditLabelDialog::slotsChanged(CK_ULONG slotID, int /*status*/)
{
    TRACE_SCOPE(Category);
    // While the label is written the worker's answer tells what became of it.
    if (m_waitDialog != nullptr) {
        return;
    }
    m_read->checkSessionEvent(m_manager, m_session, slotID, [this] { return m_waitDialog != nullptr; });
}

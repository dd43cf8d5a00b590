/*
 * Installs itself as the modal runner's handler for its lifetime and puts the replaced one back
 * when destroyed. Each modal dialog goes to shoot(), which takes the next name that expect()
 * queued, writes the picture through shootModal and returns Rejected.
 */
#include "tests/support/DialogShooter.h"

#include "tests/support/ScreenCapture.h"
#include "ui/framework/QWaitDialog.h"

#include <QDialog>

namespace KeysteadTest {

DialogShooter::DialogShooter(QString folder, QString suffix, WaitHook onWait)
    : m_folder(std::move(folder)), m_suffix(std::move(suffix)), m_onWait(std::move(onWait))
{
    m_previous = ModalRunner::setHandler([this](QDialog& dialog) { return shoot(dialog); });
}

DialogShooter::~DialogShooter()
{
    ModalRunner::setHandler(m_previous);
}

void DialogShooter::expect(const QStringList& names, bool withWaitPictures)
{
    m_names = names;
    m_withWaitPictures = withWaitPictures;
}

int DialogShooter::shoot(QDialog& dialog)
{
    const bool isWait = qobject_cast<QWaitDialog*>(&dialog) != nullptr;
    // A wait dialog without pictures takes no name from the queue; only the hook runs.
    if (isWait && !m_withWaitPictures) {
        if (m_onWait) {
            m_onWait();
        }
        return int(QDialog::Rejected);
    }
    const QString name = m_names.isEmpty() ? QStringLiteral("unexpected") : m_names.takeFirst();
    // shootModal runs before m_ok is read, so later dialogs are still taken after a failure, and
    // m_ok stays false once any fails.
    m_ok = shootModal(dialog, QStringLiteral("%1/%2-%3.png").arg(m_folder, name, m_suffix), 500,
                      isWait ? m_onWait : WaitHook()) &&
           m_ok;
    return int(QDialog::Rejected);
}

} // namespace KeysteadTest

/*
 * Builds the wait overlay, lends a window's kept overlay, and dims and undims the parent around
 * each wait. create() makes a dialog that deletes itself on close. borrow() looks among the
 * parent's direct children for the one flagged as kept, and reuses it unless another caller has
 * it. startExec() and startShow() dim the parent and start the spinner. closeEvent() sets
 * m_closeRequested, stops the spinner and restores the parent's opacity, so a close that comes
 * before a start makes that start return at once.
 */
#include "ui/framework/QWaitDialog.h"

#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/QWaitingCircle.h"
#include "ui_QWaitDialog.h"
#include "ui/framework/ThemePicture.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPixmap>

namespace {

constexpr int Category = ModeBasic;

} // namespace

QWaitDialog* QWaitDialog::create(const QString& message, QWidget* parent, double parentOpacity)
{
    return new QWaitDialog(message, parent, parentOpacity);
}

QWaitDialog* QWaitDialog::borrow(const QString& message, QWidget* parent)
{
    if (parent == nullptr) {
        return create(message, parent, 1.0);
    }
    QWaitDialog* kept = nullptr;
    // Only direct children are searched, so a kept dialog belonging to a nested widget is not
    // found for its ancestor window.
    for (QWaitDialog* child : parent->findChildren<QWaitDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->m_kept) {
            kept = child;
            break;
        }
    }
    // If the kept dialog is already lent, the inner wait gets a throwaway dialog, so the outer
    // holder's dialog is not reset beneath it.
    if (kept != nullptr && kept->m_lent) {
        return create(message, parent, 1.0);
    }
    if (kept == nullptr) {
        kept = create(message, parent, 1.0);
        kept->m_kept = true;
        // With WA_DeleteOnClose off, close() only hides the dialog, so it survives for the next
        // borrow().
        kept->setAttribute(Qt::WA_DeleteOnClose, false);
    } else {
        // Cleared so that the next start does not return at once because of the previous wait's
        // close.
        kept->m_closeRequested = false;
        kept->runAfresh();
        kept->ui->waitMessage->setText(message);
        // The parent may have moved or been resized since the last wait.
        kept->setGeometry(parent->geometry());
    }
    kept->m_lent = true;
    return kept;
}

void QWaitDialog::release()
{
    // A dialog already closed from outside is not closed a second time.
    if (!m_closeRequested) {
        close();
    }
    // A dialog of create()'s is gone with the close.
    m_lent = false;
}

QWaitDialog::QWaitDialog(const QString& message, QWidget* parent, double parentOpacity)
    : QBaseDialog(parent), m_parentOpacity(parentOpacity), ui(std::make_unique<Ui::QWaitDialog>())
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // The dialog stays hidden until startExec() or startShow() shows it.
    hide();
    if (parent != nullptr) {
        resize(parent->size());
        setGeometry(parent->geometry());
    }
    ui->waitMessage->setText(message);
    ui->waitingLabel->setPixmap(ThemePicture::pixmap(QStringLiteral("common/icon_information.png")));
    m_circle = new QWaitingCircle(this);
    ui->waitRowLayout->addWidget(m_circle);
    // No processEvents() here: a queued slot event or worker signal handled now would run in the
    // middle of the caller's command, before it has read its own state.
    LOG_DEBUG << "QWaitDialog was opened.";
}

QWaitDialog::~QWaitDialog()
{
    restoreParentOpacity();
}

void QWaitDialog::restoreParentOpacity()
{
    // m_dimmedParent is a QPointer, so a parent already destroyed reads null here. Clearing it
    // makes the second call, from closeEvent() and then the destructor, do nothing. Opacity goes
    // back to 1.0, not to whatever value the parent had before.
    if (m_dimmedParent != nullptr) {
        m_dimmedParent->setWindowOpacity(1.0);
        m_dimmedParent = nullptr;
    }
}

void QWaitDialog::prepareStart()
{
    if (parentWidget() != nullptr) {
        // Remembered so that restoreParentOpacity() undoes exactly this dimming.
        m_dimmedParent = parentWidget();
        m_dimmedParent->setWindowOpacity(m_parentOpacity);
    }
    m_circle->start();
}

int QWaitDialog::startExec()
{
    TRACE_SCOPE(Category);
    if (m_closeRequested) {
        return 0;
    }
    prepareStart();
    return ModalRunner::exec(*this);
}

void QWaitDialog::startShow()
{
    TRACE_SCOPE(Category);
    if (m_closeRequested) {
        return;
    }
    prepareStart();
    show();
}

QString QWaitDialog::message() const
{
    return ui->waitMessage->text();
}

void QWaitDialog::setMessage(const QString& waitMessage)
{
    // This appends: "Reading" followed by "..." shows "Reading...". repaint() paints at once, so
    // the text updates even while the caller keeps the event loop busy.
    ui->waitMessage->setText(ui->waitMessage->text() + waitMessage);
    repaint();
}

void QWaitDialog::setMessageWithoutAppend(const QString& waitMessage)
{
    ui->waitMessage->setText(waitMessage);
    repaint();
}

void QWaitDialog::keyPressEvent(QKeyEvent* /*event*/) {}

void QWaitDialog::hideEvent(QHideEvent* event)
{
    QBaseDialog::hideEvent(event);
    // A kept dialog's window stays, hidden: left as it is, it would keep the keyboard focus that a
    // dialog that goes gives back to the window beneath.
    if (m_kept && parentWidget() != nullptr && QGuiApplication::focusWindow() == windowHandle()) {
        parentWidget()->window()->activateWindow();
    }
}

void QWaitDialog::closeEvent(QCloseEvent* event)
{
    // This is set first, so a startExec() or startShow() called later returns without dimming or
    // showing anything.
    m_closeRequested = true;
    m_circle->stop();
    restoreParentOpacity();
    QBaseDialog::closeEvent(event);
}

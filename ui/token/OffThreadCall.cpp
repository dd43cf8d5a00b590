#include "ui/token/OffThreadCall.h"

#include <QEventLoop>
#include <QPointer>
#include <memory>

#include "token/TokenCall.h"
#include "ui/framework/QWaitDialog.h"

quint32 OffThreadCall::run(const QString& waitMessage, QWidget* parent, Call call)
{
    // The window's own wait dialog: a page listed again and again shows the one it already has.
    QPointer<QWaitDialog> wait = QWaitDialog::borrow(waitMessage, parent);
    // Set by the call itself on its thread, so it is the call's own result however the waits end.
    auto result = std::make_shared<quint32>(0);
    bool ended = false;
    QEventLoop afterWait;
    TokenCall running;
    running.start<int>(
        [call = std::move(call), result] {
            *result = call();
            return 0;
        },
        [&ended, &wait, &afterWait](int) {
            ended = true;
            if (wait != nullptr) {
                wait->close();
            }
            afterWait.quit();
        });
    wait->startExec();
    if (!ended) {
        // Only a dialog driver ends a wait dialog before its operation; the result is still awaited.
        afterWait.exec();
    }
    // Once the application has been told to quit, both loops return at once: the call (a PIN change,
    // a time-out written) is waited for here, so what comes back is what it did.
    running.waitForWork();
    if (wait != nullptr) {
        wait->release();
    }
    return *result;
}

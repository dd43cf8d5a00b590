#include "ui/token/OffThreadCall.h"

#include <QEventLoop>
#include <QPointer>
#include <optional>

#include "token/TokenCall.h"
#include "ui/framework/QWaitDialog.h"

quint32 OffThreadCall::run(const QString& waitMessage, QWidget* parent, Call call)
{
    QPointer<QWaitDialog> wait = QWaitDialog::create(waitMessage, parent, 1.0);
    std::optional<quint32> result;
    QEventLoop afterWait;
    // Gone when this returns: its destructor waits for the thread and drops the call with it.
    TokenCall running;
    running.start<quint32>(std::move(call), [&result, &wait, &afterWait](quint32 rv) {
        result = rv;
        if (wait != nullptr) {
            wait->close();
        }
        afterWait.quit();
    });
    wait->startExec();
    if (!result.has_value()) {
        // Only a dialog driver ends a wait dialog before its operation; the result is still awaited.
        afterWait.exec();
    }
    if (wait != nullptr) {
        wait->close();
    }
    return *result;
}

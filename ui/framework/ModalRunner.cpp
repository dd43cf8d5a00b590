#include "ui/framework/ModalRunner.h"

#include <QDialog>

#include "ui/framework/QBaseDialog.h"

namespace {

ModalRunner::Handler& currentHandler()
{
    static ModalRunner::Handler handler;
    return handler;
}

} // namespace

int ModalRunner::exec(QDialog& dialog)
{
    // A copy, so a handler that replaces itself while it runs stays alive until it returns.
    const Handler handler = currentHandler();
    // A handler, like the user, gets the dialog as it will be shown: with what it reads first.
    if (auto* base = qobject_cast<QBaseDialog*>(&dialog)) {
        base->awaitPreparation();
    }
    if (handler) {
        return handler(dialog);
    }
    return dialog.exec();
}

ModalRunner::Handler ModalRunner::setHandler(Handler handler)
{
    Handler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

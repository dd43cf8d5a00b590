#include "ui/ModalRunner.h"

#include <QDialog>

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

#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class QWidget;

// A token call that the user waits for: a log-in, a PIN change (card input and output) runs off the
// GUI thread through a TokenCall while a wait dialog covers a window, and its result comes back to
// the dialog that asked for it. GUI thread only.
class OffThreadCall
{
public:
    using Call = std::function<quint32()>;

    // Shows a wait dialog with the message over `parent` and returns the call's result once the
    // call has ended. Meanwhile the GUI thread handles events in the wait dialog's modal loop, which
    // the user cannot end. The call runs on another thread: it must own what it uses (copies of
    // texts and handles, never pointers into widgets); it is destroyed before this returns.
    static quint32 run(const QString& waitMessage, QWidget* parent, Call call);

    // The same for a call with a result of another type (run<Listing>(...)).
    template <typename Result>
    static Result run(const QString& waitMessage, QWidget* parent, std::function<Result()> call)
    {
        auto result = std::make_shared<Result>();
        run(waitMessage, parent, Call([call = std::move(call), result]() -> quint32 {
                *result = call();
                return 0;
            }));
        return std::move(*result);
    }
};

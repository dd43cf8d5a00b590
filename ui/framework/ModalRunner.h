#pragma once

#include <functional>

class QDialog;

// Every modal dialog and message box of the program runs through here. Normally that is the
// dialog's own exec(); a handler installed instead (the tests' dialog driver) receives the fully
// built dialog, answers it by clicking its buttons or by calling done(), and returns the result
// exec() would have returned. GUI thread only.
class ModalRunner
{
public:
    using Handler = std::function<int(QDialog&)>;

    static int exec(QDialog& dialog);

    // An empty handler restores the real modal loop. Returns the handler that was installed.
    static Handler setHandler(Handler handler);
};

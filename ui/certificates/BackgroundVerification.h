#pragma once

#include <cstdint>
#include <functional>

class QWidget;

// Verify of both certificate viewers: the check (chain and OCSP, which waits on the network) runs
// on a thread of its own behind a wait dialog (OffThreadCall), so the window keeps drawing and
// answering; its result comes back to the GUI thread and is shown as a message box over the viewer.
// GUI thread only.
class BackgroundVerification
{
public:
    // Returns the verification code (as VerificationMessage reads it).
    using Check = std::function<std::uint32_t()>;

    // `check` must own what it verifies (a copy of the certificate and its carried CA certificates):
    // the viewer's own objects stay on the GUI thread.
    static void run(QWidget* viewer, Check check);
};

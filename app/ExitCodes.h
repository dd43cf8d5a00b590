#pragma once

// Exit statuses of keystead besides the event loop's own. A start that fails must not look like
// success to a script or a service manager.
enum KeysteadExitCode : int
{
    // An exception escaped around the event loop.
    ExitUnhandledException = 1,
    // The configuration or the log could not be set up.
    ExitStartupFailure = 2,
    // The token module or the Java Card library could not be loaded or initialised.
    ExitComponentFailure = 3,
};

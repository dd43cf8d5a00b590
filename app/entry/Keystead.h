#pragma once

class QApplication;

// The whole life of keystead: builds the application object, then runs startKeystead on it.
// Returns the process's exit status: the event loop's own after a normal run, ExitStartupFailure
// (configuration, log) or ExitComponentFailure (a token component that cannot be loaded) after a
// start-up failure shown in a "Critical Error" box, and ExitUnhandledException when an exception
// escaped around the event loop.
int runKeystead(int argc, char** argv);

// Everything after the application object: configuration, log, fonts, translation, style sheet,
// the token layer, the main window and the event loop, then the orderly shutdown.
int startKeystead(QApplication& application);

#pragma once

class QApplication;

// The whole life of keystead: the process's settings (ProgramStart::prepareProcess), then the
// application object, then startKeystead on it.
// Returns the process's exit status: the event loop's own after a normal run, ExitStartupFailure
// (configuration, log) or ExitComponentFailure (a token component that cannot be loaded) after a
// start-up failure shown in a "Critical Error" box, and ExitUnhandledException when an exception
// escaped around the event loop.
int runKeystead(int argc, char** argv);

// Everything after the application object: configuration, log, fonts, translation, style sheet
// (ProgramStart), the token layer, the main window and the event loop, then the orderly shutdown.
int startKeystead(QApplication& application);

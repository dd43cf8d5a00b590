#pragma once

#include <cstdint>

class QApplication;
class ProgramTranslations;

// What keystead makes of its process and of its application object before the window, written
// once: the program's start (runKeystead, startKeystead) and every benchmark of bench/ go through
// these, so that what a benchmark measures is the program users run.
class ProgramStart
{
public:
    // The settings of the whole process, made before anything else: before the application object
    // and before any other OpenSSL call. Today that is OpenSSL's start-up (QOpenSSL::initialize: the
    // allocator functions through which OpenSSL clears every block it frees, and its default and
    // legacy providers). Made once; a later call only returns the first one's result (0, or
    // QOpenSSL's failure).
    static int prepareProcess();

    // The log as the configuration sets it ("Product/LogFile", "LogMode", "LogType"), in the log
    // folder. After the configuration has been loaded; initLogger's result.
    static std::uint32_t openLog();

    // The application's look and language as the configuration sets them: the theme's fonts, the
    // translations, the program's own and Qt's (`translations` must outlive the application's use of
    // them), the style sheet and the text direction. After the configuration has been loaded.
    static void dressApplication(QApplication& application, ProgramTranslations& translations);
};

#include <cstdio>
#include <cstdlib>

#include "app/KSU_Application.h"
#include "app/entry/Keystead.h"
#include "app/entry/ProgramStart.h"
#include "bench/ui/FirstPaintWatch.h"
#include "bench/ui/ProbeReport.h"
#include "bench/ui/TreeFilledWatch.h"

// One start of keystead for the start-up benchmark (bench_ui_startup), watched from inside until
// its token tree holds <readers> rows that are all read:
//     bench_startup_probe <readers>
// The facts go to standard output as "probe <name> <value>" lines (see ProbeReport).
int main(int argc, char** argv)
{
    const ProbeReport report;
    report.stamp("main");
    const int readers = argc == 2 ? std::atoi(argv[1]) : 0;
    if (readers <= 0) {
        std::fprintf(stderr, "usage: %s <readers>\n", argv[0]);
        return 64;
    }
    int result = 0;
    {
        // The program's own process settings, application object and start-up sequence, as its
        // main() runs them (runKeystead), with the watches set up in between.
        ProgramStart::prepareProcess();
        KSU_Application application(argc, argv);
        report.stamp("application");
        FirstPaintWatch paint(report);
        TreeFilledWatch filled(report, readers);
        result = startKeystead(application);
    }
    report.write("peak-kib", ProbeReport::peakResidentKiB());
    return result;
}

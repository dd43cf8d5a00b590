/*
 * Hands the whole run to runKeystead and returns its result as the process's exit status.
 */
#include "app/entry/Keystead.h"

int main(int argc, char** argv)
{
    return runKeystead(argc, argv);
}

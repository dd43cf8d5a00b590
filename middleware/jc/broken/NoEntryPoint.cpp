// A library that loads but offers no JC_GetFunctionList, for the program's load-failure path.

extern "C" __attribute__((visibility("default"))) int JC_NoFunctionList(void)
{
    return 0;
}

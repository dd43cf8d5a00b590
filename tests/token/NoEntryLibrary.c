/* A loadable shared library that is not a token module: it has no C_GetFunctionList. */
int keystead_test_not_a_module(void)
{
    return 42;
}

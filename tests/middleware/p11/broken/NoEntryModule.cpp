// A loadable library that is no token module: it lacks C_GetFunctionList. Load-failure tests of
// the program's module binding use it.
extern "C" __attribute__((visibility("default"))) int keystead_not_a_token_module()
{
    return 0;
}

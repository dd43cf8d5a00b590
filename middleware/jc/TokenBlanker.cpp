#include "middleware/jc/TokenBlanker.h"

#include <dlfcn.h>

namespace {

// The hook's result is read as 32 bits: 0 means the token was blanked.
typedef unsigned int (*BlankHook)(const char* reader);

struct LoadedModule
{
    void* handle = nullptr;
    ~LoadedModule()
    {
        if (handle) {
            dlclose(handle);
        }
    }
};

} // namespace

TokenBlanker::Result TokenBlanker::blank(const std::string& module, const std::string& reader)
{
    Result result;
    BlankHook hook = nullptr;

    // RTLD_NOLOAD only takes another reference on a module that is already in the process; the
    // reference keeps it loaded while the hook runs. A bare file name matches a loaded module's soname.
    LoadedModule loaded;
    for (const std::string& name : {module, std::string(defaultModuleName)}) {
        if (name.empty()) {
            continue;
        }
        loaded.handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (!loaded.handle) {
            continue;
        }
        hook = reinterpret_cast<BlankHook>(dlsym(loaded.handle, hookName));
        if (hook) {
            result.where = name;
            break;
        }
        dlclose(loaded.handle);
        loaded.handle = nullptr;
    }
    if (!hook) {
        hook = reinterpret_cast<BlankHook>(dlsym(RTLD_DEFAULT, hookName));
        result.where = "global scope";
    }
    if (!hook) {
        result.where.clear();
        return result;
    }

    result.code = hook(reader.c_str());
    result.outcome = result.code == 0 ? Outcome::Blanked : Outcome::Failed;
    return result;
}

#pragma once

#include <cstdint>
#include <string>

// Recycling a card leaves its token blank. The virtual tokens belong to the PKCS#11 stand-in, which
// exports simp11_blank_token for this; both libraries are usually loaded RTLD_LOCAL, so the hook
// has to be looked up in the already loaded module rather than in the global scope alone.
class TokenBlanker
{
public:
    enum class Outcome
    {
        Blanked,
        HookMissing,
        Failed,
    };
    struct Result
    {
        Outcome outcome = Outcome::HookMissing;
        std::uint32_t code = 0; // what the hook returned
        std::string where;      // how the hook was found
    };

    // module: the path the PKCS#11 stand-in was loaded from, or empty for its usual file name.
    // The stand-in is never loaded here: when no process component has it, there is no token to blank.
    static Result blank(const std::string& module, const std::string& reader);

    // The soname of the PKCS#11 stand-in, which a loaded module answers to wherever it came from.
    static constexpr const char* defaultModuleName = KEYSTEAD_P11_SONAME;
    static constexpr const char* hookName = "simp11_blank_token";
};

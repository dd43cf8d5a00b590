#pragma once

#include <p11-kit/pkcs11.h>

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>

// Test control that outlives C_Finalize: injected results and throws per function, mechanisms
// hidden from the mechanism list, and the log of calls. Set before C_Initialize, an injection
// applies to C_Initialize itself.
class FaultControl
{
public:
    enum class Action
    {
        None,
        Return,
        Throw
    };

    static FaultControl& instance();

    // The next `count` calls of the function return `rv` (count <= 0 clears the injection).
    void inject(const std::string& function, CK_RV rv, int count);
    // The next call of the function throws a char* text.
    void injectThrow(const std::string& function);
    Action take(const char* function, CK_RV* rv);

    void hideMechanism(CK_MECHANISM_TYPE mechanism);
    bool hidden(CK_MECHANISM_TYPE mechanism) const;

    void log(const std::string& line);
    std::string callLog() const;
    // With thread logging on, every line ends with " thread=" and the calling thread's kernel id.
    void setLogThreads(bool on);
    void clearLog();

    // Clears injections, hidden mechanisms and the log, and turns thread logging off.
    void reset();

    // The text an injected throw carries.
    static char* thrownText();

private:
    struct Injection
    {
        CK_RV rv = CKR_OK;
        int count = 0;
        bool doThrow = false;
    };

    mutable std::mutex mutex_;
    std::map<std::string, std::deque<Injection>> injections_;
    std::set<CK_MECHANISM_TYPE> hidden_;
    std::deque<std::string> log_;
    bool logThreads_ = false;
};

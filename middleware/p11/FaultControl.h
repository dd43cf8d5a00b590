#pragma once

#include <p11-kit/pkcs11.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

// Test control that outlives C_Finalize: injected results and throws per function, mechanisms
// hidden from the mechanism list, functions held at their start, the log of calls and the calls of
// one watched thread. Set before C_Initialize, an injection applies to C_Initialize itself.
class FaultControl
{
public:
    enum class Action
    {
        None,
        Return,
        Throw,
        // The call goes to the module; then it answers the injected value whatever happened.
        MadeThenReturn
    };

    static FaultControl& instance();

    // The next `count` calls of the function return `rv` (count <= 0 clears the injection); with
    // `after`, only once that many calls have gone to the module unchanged: the third write of a
    // step refused while the two before it are made.
    void inject(const std::string& function, CK_RV rv, int count, int after = 0);
    // The same, but each of those calls is made all the same, and only then answers `rv`: a card
    // pulled out, or a link that broke, after it took the command.
    void injectMade(const std::string& function, CK_RV rv, int count, int after = 0);
    // The next call of the function throws a char* text.
    void injectThrow(const std::string& function);
    Action take(const char* function, CK_RV* rv);

    void hideMechanism(CK_MECHANISM_TYPE mechanism);
    bool hidden(CK_MECHANISM_TYPE mechanism) const;

    // C_SetAttributeValue of the attribute on any object of the class answers
    // CKR_ATTRIBUTE_READ_ONLY, as a module that never changes it (a card that keeps a stored
    // certificate's identifier, say).
    void fixAttribute(CK_OBJECT_CLASS objectClass, CK_ATTRIBUTE_TYPE type);
    bool fixed(CK_OBJECT_CLASS objectClass, CK_ATTRIBUTE_TYPE type) const;
    // Whether any class has the attribute fixed: only then is the object's class worth reading.
    bool fixedForAnyClass(CK_ATTRIBUTE_TYPE type) const;

    // Calls of the function wait at their start, after their log line, until release() (or a
    // minute, so that a test that forgets cannot hang its run). A slow card in a test's hands.
    // SIMP11_HOLD names functions (a comma list) held from the start.
    void hold(const std::string& function);
    void release(const std::string& function);
    // How many calls of the function wait now.
    int held(const std::string& function) const;
    // Every entry point's first step after its log line.
    void waitWhileHeld(const char* function);

    // The calls made on one thread (a kernel id; 0 watches none) are also kept apart from the call
    // log, unaffected by clearLog() and reset(): a test watches its GUI thread from start to end.
    void watchThread(long thread);
    long watchedThread() const;
    std::string watchedCalls() const;
    // Paused (nested) while a test makes calls of its own on the watched thread.
    void pauseWatch(bool pause);

    void log(const std::string& line);
    std::string callLog() const;
    // With thread logging on, every line ends with " thread=" and the calling thread's kernel id.
    void setLogThreads(bool on);
    void clearLog();

    // Clears injections, hidden mechanisms, fixed attributes, holds (the waiting calls go on) and the
    // log, and turns thread logging off.
    void reset();

    // The text an injected throw carries.
    static char* thrownText();

private:
    FaultControl();

    struct Injection
    {
        CK_RV rv = CKR_OK;
        int count = 0;
        // Calls still to pass unchanged before this injection applies.
        int after = 0;
        bool doThrow = false;
        bool made = false;
    };
    void add(const std::string& function, const Injection& injection);

    mutable std::mutex mutex_;
    std::map<std::string, std::deque<Injection>> injections_;
    std::set<CK_MECHANISM_TYPE> hidden_;
    std::set<std::pair<CK_OBJECT_CLASS, CK_ATTRIBUTE_TYPE>> fixed_;
    std::deque<std::string> log_;
    bool logThreads_ = false;
    std::set<std::string> holds_;
    std::map<std::string, int> waiting_;
    std::condition_variable released_;
    long watched_ = 0;
    int watchPauses_ = 0;
    std::deque<std::string> watchedLog_;
};

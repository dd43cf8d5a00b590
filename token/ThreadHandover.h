#pragma once

#include <QThread>
#include <functional>
#include <memory>

// The threads whose owners went before their work ended. A dialog closed, a flow or a window gone
// while a token call or a worker step still runs does not wait for it: the owner hands its thread
// over here, the work finishes on it, and whatever it would have reported is dropped. On a real
// card a call may take seconds; nothing the user closes waits for one.
//
// The token layer joins what is left before it finalises the module, so no handed-over work
// outlives the managers it uses, and the work a user started (a key written, a PIN changed) is
// never cut short by the program's end.
class ThreadHandover
{
public:
    // Takes a thread that may still run. `afterJoin` runs on the thread that joins it, once it has
    // ended: it deletes what the thread's work used (a worker object living in it).
    static void adopt(std::unique_ptr<QThread> thread, std::function<void()> afterJoin = {});
    // Runs `work` on a thread of its own that is handed over at once: a session close nobody waits
    // for.
    static void run(std::function<void()> work);
    // Joins every thread handed over so far, and those handed over meanwhile. The token layer's
    // stop calls it before the module goes; a test that binds a module of its own calls it before
    // the module's binding goes.
    static void joinAll();
    // How many threads are handed over and not joined yet.
    static int pending();
};

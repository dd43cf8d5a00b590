/*
 * Serves the text control commands over a named pipe on a thread of its own. start() makes or
 * checks the FIFO, opens it with a wake pipe and launches run(). run() splits what arrives into
 * lines, hands each to ControlCommand::execute and appends the answer to the reply file through
 * answer(). stop() wakes run() through the second pipe, joins it and closes every descriptor, so
 * start() and the destructor can both call it.
 */
#include "middleware/p11/ControlChannel.h"

#include "middleware/p11/ControlCommand.h"
#include "middleware/p11/StateFile.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

ControlChannel::~ControlChannel()
{
    stop();
}

bool ControlChannel::start(const std::string& fifoPath)
{
    // A second start() first tears down the previous thread and descriptors.
    stop();
    struct stat st
    {
    };
    if (::lstat(fifoPath.c_str(), &st) == 0) {
        // Only our own FIFO: never a link, a file or another user's pipe.
        if (!S_ISFIFO(st.st_mode) || st.st_uid != ::geteuid()) {
            return false;
        }
    } else if (errno != ENOENT || ::mkfifo(fifoPath.c_str(), 0600) != 0) {
        return false;
    }
    // Opened for reading and writing so that it neither blocks here nor reports end-of-file
    // each time a writer goes away.
    fifo_ = ::open(fifoPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fifo_ < 0) {
        return false;
    }
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(fifo_);
        fifo_ = -1;
        return false;
    }
    path_ = fifoPath;
    thread_ = std::thread(&ControlChannel::run, this);
    return true;
}

void ControlChannel::stop()
{
    if (thread_.joinable()) {
        char byte = 1;
        (void)!::write(wake_[1], &byte, 1);
        thread_.join();
    }
    // Closed descriptors go back to -1, so stop() also works after a failed start or a second
    // stop.
    for (int* fd : {&fifo_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

void ControlChannel::run()
{
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{fifo_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // A byte in the wake pipe, written by stop(), ends the loop before any more input is read.
        if (fds[1].revents != 0) {
            return;
        }
        char buffer[1024];
        ssize_t n = ::read(fifo_, buffer, sizeof(buffer));
        // A failed or empty read, such as EAGAIN under O_NONBLOCK, just goes back to poll.
        if (n <= 0) {
            continue;
        }
        pending.append(buffer, static_cast<size_t>(n));
        std::string::size_type end;
        // A partial line waits in pending: after "remove 1\nreader 1 pr" only "remove 1" runs, and
        // "reader 1 pr" runs once its newline arrives. A carriage return is a blank to execute's
        // word split.
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            answer(ControlCommand::execute(line));
        }
        if (pending.size() > 65536) {
            pending.clear(); // no command is that long
        }
    }
}

void ControlChannel::answer(const std::string& text)
{
    StateFile::append(path_ + ".reply", text + "\n");
}

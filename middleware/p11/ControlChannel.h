#pragma once

#include <string>
#include <thread>

// Drives a running program's module from a shell or a test: a FIFO (named by SIMP11_CONTROL)
// takes the control commands as text lines, and each command's answer is appended to the file
// beside it with ".reply" added to the name.
class ControlChannel
{
public:
    ~ControlChannel();

    bool start(const std::string& fifoPath);
    void stop();

private:
    void run();
    void answer(const std::string& text);

    std::string path_;
    int fifo_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

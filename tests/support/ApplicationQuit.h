#pragma once

namespace KeysteadTest {

// The application told to quit at a moment the test chooses, as the tray's Quit or the desktop's
// log-out do: every event loop that runs returns, and every one started afterwards returns at once.
// Once this goes the test's later loops run again: the application's own loop is run and ended,
// which is what clears the quit.
class ApplicationQuit
{
public:
    ApplicationQuit() = default;
    ~ApplicationQuit();
    ApplicationQuit(const ApplicationQuit&) = delete;
    ApplicationQuit& operator=(const ApplicationQuit&) = delete;

    // Tells the application to quit; GUI thread.
    void now();
    bool told() const { return m_told; }

private:
    bool m_told = false;
};

} // namespace KeysteadTest

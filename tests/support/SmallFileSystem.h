#pragma once

#include <cstddef>
#include <string>

namespace KeysteadTest {

// A file system that runs out of room: a tmpfs of the given size mounted on a fresh folder, which
// fill() then takes up but for the room asked for, so the next writes there fail as on a full disk
// (ENOSPC). Mounting needs the right to mount (CI runs the tests as root); where it is missing
// available() is false and the test skips. Unmounted and removed when this object goes.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(std::size_t bytes = 256 * 1024);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool available() const { return m_mounted; }
    const std::string& path() const { return m_path; }
    std::string filePath(const std::string& name) const { return m_path + "/" + name; }

    // Writes a file of its own ("filler") until the file system is full, then gives back `room`
    // bytes (whole pages). False when the file system did not fill up.
    bool fill(std::size_t room = 0);
    // Removes the filler again.
    void empty();

    // Why the file system is not available, for the skip message.
    static const char* unavailableReason() { return "cannot mount a tmpfs (the test needs the right to mount)"; }

private:
    std::string m_path;
    bool m_mounted = false;
};

} // namespace KeysteadTest

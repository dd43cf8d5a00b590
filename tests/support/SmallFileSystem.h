#pragma once

#include <cstddef>
#include <string>

namespace KeysteadTest {

// A file system that runs out of room, mounted on a fresh folder, which fill() then takes up but for
// the room asked for, so the next writes there fail as on a full disk (ENOSPC). Mounting needs the
// right to mount (CI runs the tests as root); where it is missing available() is false and the test
// skips. Unmounted and removed when this object goes.
//
// A tmpfs by default. Where a test needs what a disk's file system does on a full disk, an ext4 of
// its own: an image file made with mkfs.ext4 and mounted through a loop device, which also needs
// loop devices (a container may have none). ext4 keeps the room a reservation got before it ran
// out, and with it the file's new length; a tmpfs gives all of it back.
class SmallFileSystem
{
public:
    enum class Kind
    {
        Tmpfs,
        Ext4,
    };

    explicit SmallFileSystem(std::size_t bytes = 256 * 1024, Kind kind = Kind::Tmpfs);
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

    // Why the tmpfs is not available, for the skip message.
    static const char* unavailableReason() { return "cannot mount a tmpfs (the test needs the right to mount)"; }
    // Why this file system is not available, with what the failed step said.
    const std::string& whyUnavailable() const { return m_reason; }

private:
    bool mountExt4(std::size_t bytes);

    std::string m_path;
    std::string m_image;
    bool m_mounted = false;
    std::string m_reason;
};

} // namespace KeysteadTest

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KeysteadTest {

// A secret made up for one test and a search for it in every readable mapping of the process (heap,
// stacks, the data of every library, memory that was freed and not yet reused): once the program is
// done with a secret, none of its forms may be found anywhere. The secret and the search's own
// buffer live in a mapping of their own that the search skips, so only the program's copies count.
// The test hands the secret over without making copies of its own (a character at a time, or
// copies it wipes before the search).
class SecretScan
{
public:
    // The ways a program holds a password's text: as typed and sent to OpenSSL, as a QString, as
    // the BMPString PKCS#12 derives its keys from, and Base64-encoded as the SOAP bodies carry it.
    // Each is found wherever it lies: UTF-16 text at odd addresses too (a QString's characters
    // copied into a byte buffer at any offset), and Base64 also where the secret is only part of
    // the encoded bytes (the proxy's "user:password"), where it can start at any of the three
    // bytes of a group and only the characters that depend on its bytes alone are its own.
    enum Form
    {
        Utf8,
        Utf16LittleEndian,
        Utf16BigEndian,
        Base64OfUtf8,
    };
    static const std::vector<Form>& everyForm();

    struct Finding
    {
        Form form;
        std::uintptr_t address;
        // The mapping's line of /proc/self/maps.
        std::string mapping;
    };

    // A fresh secret of `length` letters and digits, another on every run.
    explicit SecretScan(std::size_t length);
    ~SecretScan();
    SecretScan(const SecretScan&) = delete;
    SecretScan& operator=(const SecretScan&) = delete;

    // The secret's text, zero-terminated, inside the skipped mapping.
    const char* text() const { return m_text; }
    std::size_t length() const { return m_length; }
    // Writes the secret as the whole content of a new file (0600), for a process of the test's
    // that must know it (a server, a proxy) while this one keeps no copy of its own.
    bool writeTo(const char* path) const;

    // Every place outside the skipped mapping where one of these forms of the secret lies.
    std::vector<Finding> find(const std::vector<Form>& forms = everyForm()) const;

    static const char* nameOf(Form form);
    // One line per finding, for a test's failure message.
    static std::string describe(const std::vector<Finding>& findings);

private:
    struct Needle
    {
        Form form;
        const char* bytes;
        std::size_t size;
    };
    void addBase64Needles(char*& next);

    // The skipped mapping: the secret, its forms and the search's buffer.
    char* m_area = nullptr;
    std::size_t m_areaSize = 0;
    char* m_text = nullptr;
    std::size_t m_length = 0;
    std::vector<Needle> m_needles;
    char* m_buffer = nullptr;
    std::size_t m_bufferSize = 0;
};

} // namespace KeysteadTest

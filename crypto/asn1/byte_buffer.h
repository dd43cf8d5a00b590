#pragma once

#include <cstdint>
#include <string>

namespace asn1_cv {

// Reference-counted, copy-on-write byte range. Copies, assignments and slices share one storage
// block; only a buffer that holds its block alone writes into it. A buffer without a block is
// "null"; a buffer with a block of its own but no bytes is "empty", and the DER coder tells the two
// apart.
class byte_buffer
{
public:
    // Largest length a buffer can hold: the capacity (a multiple of 16) plus the block header and
    // its spare bytes must stay within a signed 32-bit count.
    static constexpr unsigned kMaxLength = 0x7FFFFFE0u;

    constexpr byte_buffer() noexcept : block_(nullptr), data_(&kZeroByte), length_(0) {}
    byte_buffer(const void* bytes, unsigned n);
    byte_buffer(const char* text);
    byte_buffer(const std::string& bytes);
    explicit byte_buffer(unsigned char octet);
    byte_buffer(const byte_buffer& other) noexcept;
    byte_buffer(byte_buffer&& other) noexcept;
    byte_buffer& operator=(const byte_buffer& other) noexcept;
    byte_buffer& operator=(byte_buffer&& other) noexcept;
    ~byte_buffer();

    const unsigned char* data() const { return data_; }
    unsigned length() const { return length_; }
    bool IsNull() const { return block_ == nullptr; }
    bool operator!=(const byte_buffer& other) const;

    // Writes a NUL behind the last byte (inside the block's spare room) and returns the bytes.
    const char* c_str();
    std::string toString() const;

    byte_buffer operator+(const byte_buffer& other) const;
    byte_buffer& operator+=(const byte_buffer& other);
    bool allocate(unsigned n);
    bool resize(unsigned n);
    void clear();
    byte_buffer slice(unsigned offset, unsigned n = 0xFFFFFFFFu) const;
    void format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    static byte_buffer toHex(const byte_buffer& source, const char* fmt, int bytesPerLine);
    static byte_buffer FromHex(const byte_buffer& text);

    // Readers of the TLV at the start of the buffer and of a run of consecutive TLVs.
    unsigned char FirstByte() const;
    byte_buffer GetContents() const;
    byte_buffer GetContentsCopy() const;
    byte_buffer GetElement(int n) const;
    unsigned CountElements() const;

    // Fills n flags from the BIT STRING contents held in the buffer.
    void UnpackBits(int n, bool* flags) const;

private:
    struct Block
    {
        std::int32_t refs;
        std::int32_t capacity;
        unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this + 1); }
    };

    static constexpr unsigned char kZeroByte = 0;

    static Block* NewBlock(unsigned capacity);
    static void Release(Block* block);
    static unsigned Capacity(unsigned n) { return (n + 15u) & ~15u; }
    // Reads the header of the TLV at p; false when it does not fit or uses an unsupported length.
    static bool ReadHeader(const unsigned char* p, std::uint64_t available, std::uint64_t& headerLength,
                           std::uint64_t& contentLength);
    bool MakeOwn(unsigned n, bool keepBytes);
    unsigned char* WritableData() { return const_cast<unsigned char*>(data_); }

    // For the DER encoder, which builds its whole output in one buffer. Extend and Open make the
    // block the buffer's own with room for n more bytes (at least doubling the capacity when it
    // must grow, so that a long run of small writes copies the bytes only a few times) and return
    // where the n new bytes go: behind the range, or in a gap opened at offset. Both return nullptr,
    // and leave the buffer as it was, when the result would exceed kMaxLength or storage cannot be
    // obtained. Cut removes n bytes at offset (false when the block cannot be made the buffer's own);
    // Truncate shortens the range to n bytes.
    bool Reserve(std::uint64_t n);
    unsigned char* Extend(unsigned n);
    unsigned char* Open(unsigned offset, unsigned n);
    bool Cut(unsigned offset, unsigned n);
    void Truncate(unsigned n);

    friend byte_buffer EncodeTlv(unsigned char identifier, const byte_buffer& contents);
    friend class DerEncoder;

    Block* block_;
    const unsigned char* data_;
    unsigned length_;
};

// The one program-wide "no value" buffer; compared by identity.
extern const byte_buffer empty_buffer;

} // namespace asn1_cv

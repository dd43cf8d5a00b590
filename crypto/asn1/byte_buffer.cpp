/*
 * Implements the copy-on-write byte buffer. Each block is one malloc holding a reference count, a
 * capacity, the bytes and three zeroed spare bytes; the last Release wipes it with 0xAA and frees
 * it. Copies and slices only add a reference and set data_ and length_, and every write first goes
 * through MakeOwn or Reserve, which give the buffer a block of its own. Hex conversion, printf
 * formatting and DER TLV readers sit on top.
 */
#include "crypto/asn1/byte_buffer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace asn1_cv {

// The constexpr default constructor makes this a constant initialisation, so every static of the
// program can use it during its own start-up.
const byte_buffer empty_buffer;

namespace {

// Zeroed room behind the capacity, so c_str can place a NUL after a range that fills the whole
// block.
constexpr unsigned kSpareBytes = 3;
constexpr std::uintptr_t kPoison = 0xAAAAAAAAu;

// A plain memset before free() is a dead store the optimiser may drop: the empty assembler
// statement tells it that the bytes are still read.
void Wipe(unsigned char* bytes, std::size_t n)
{
    std::memset(bytes, 0xAA, n);
    __asm__ __volatile__("" : : "r"(bytes) : "memory");
}

} // namespace

byte_buffer::Block* byte_buffer::NewBlock(unsigned capacity)
{
    void* memory = std::malloc(sizeof(Block) + capacity + kSpareBytes);
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->refs = 1;
    block->capacity = static_cast<std::int32_t>(capacity);
    // Only the spare bytes are zeroed; the capacity bytes keep whatever malloc returned.
    std::memset(block->bytes() + capacity, 0, kSpareBytes);
    return block;
}

void byte_buffer::Release(Block* block)
{
    if (block == nullptr)
        return;
    if (--block->refs > 0)
        return;
    Wipe(block->bytes(), static_cast<std::size_t>(block->capacity));
    std::free(block);
}

byte_buffer::byte_buffer(const void* bytes, unsigned n) : byte_buffer()
{
    // An oversized n, a null pointer with nonzero n, or a failed allocation leave the buffer null;
    // n of 0 still allocates a block, so the result is empty rather than null.
    if (n > kMaxLength || (bytes == nullptr && n != 0))
        return;
    Block* block = NewBlock(Capacity(n));
    if (block == nullptr)
        return;
    if (n != 0)
        std::memcpy(block->bytes(), bytes, n);
    block_ = block;
    data_ = block->bytes();
    length_ = n;
}

// A null text gives length 0 and so an empty, non-null buffer; lengths beyond 32 bits are capped
// and then rejected.
byte_buffer::byte_buffer(const char* text)
    : byte_buffer(text, text == nullptr
                            ? 0u
                            : static_cast<unsigned>(std::min<std::size_t>(std::strlen(text), 0xFFFFFFFFu)))
{
}

// An oversized string maps to 0xFFFFFFFF so it is rejected instead of truncated to its low 32
// bits.
byte_buffer::byte_buffer(const std::string& bytes)
    : byte_buffer(bytes.data(), bytes.size() > kMaxLength ? 0xFFFFFFFFu : static_cast<unsigned>(bytes.size()))
{
}

byte_buffer::byte_buffer(unsigned char octet) : byte_buffer(&octet, 1) {}

byte_buffer::byte_buffer(const byte_buffer& other) noexcept
    : block_(other.block_), data_(other.data_), length_(other.length_)
{
    if (block_ != nullptr)
        ++block_->refs;
}

byte_buffer::byte_buffer(byte_buffer&& other) noexcept
    : block_(other.block_), data_(other.data_), length_(other.length_)
{
    other.block_ = nullptr;
    other.data_ = &kZeroByte;
    other.length_ = 0;
}

byte_buffer& byte_buffer::operator=(const byte_buffer& other) noexcept
{
    // Counting the new reference before releasing the old keeps a block alive when both buffers
    // point into it; if the blocks already match, only the range is copied and the counts stay
    // unchanged.
    if (block_ != other.block_) {
        if (other.block_ != nullptr)
            ++other.block_->refs;
        Release(block_);
        block_ = other.block_;
    }
    data_ = other.data_;
    length_ = other.length_;
    return *this;
}

byte_buffer& byte_buffer::operator=(byte_buffer&& other) noexcept
{
    if (this == &other)
        return *this;
    if (block_ == other.block_) {
        // Both hold a reference to the same block: drop the other's.
        if (other.block_ != nullptr)
            --other.block_->refs;
    } else {
        Release(block_);
    }
    block_ = other.block_;
    data_ = other.data_;
    length_ = other.length_;
    other.block_ = nullptr;
    other.data_ = &kZeroByte;
    other.length_ = 0;
    return *this;
}

byte_buffer::~byte_buffer()
{
    Release(block_);
    // empty_buffer keeps its fields, so code reading it during static destruction still sees a
    // null buffer.
    if (this == &empty_buffer)
        return;
    // A buffer used after its destruction shows the wipe pattern.
    block_ = reinterpret_cast<Block*>(kPoison);
    data_ = reinterpret_cast<const unsigned char*>(kPoison);
    length_ = static_cast<unsigned>(kPoison);
}

bool byte_buffer::operator!=(const byte_buffer& other) const
{
    // The same start or a zero length compares equal without reading bytes, so a null and an empty
    // buffer are equal here.
    if (length_ != other.length_)
        return true;
    if (data_ == other.data_ || length_ == 0)
        return false;
    return std::memcmp(data_, other.data_, length_) != 0;
}

// Leaves the buffer sole owner of a block with capacity n rounded up to 16 and the range at its
// start; the length becomes the number of bytes kept (min(length, n) with keepBytes, else 0),
// never n itself. Failures leave the buffer null.
bool byte_buffer::MakeOwn(unsigned n, bool keepBytes)
{
    if (n > kMaxLength) {
        clear();
        return false;
    }
    const unsigned capacity = Capacity(n);
    const unsigned kept = keepBytes ? std::min(length_, n) : 0u;
    if (block_ == nullptr) {
        Block* fresh = NewBlock(capacity);
        if (fresh == nullptr)
            return false;
        block_ = fresh;
    } else if (block_->refs > 1) {
        Block* fresh = NewBlock(capacity);
        if (fresh == nullptr) {
            clear();
            return false;
        }
        if (kept != 0)
            std::memcpy(fresh->bytes(), data_, kept);
        --block_->refs;
        block_ = fresh;
    } else {
        if (kept != 0 && data_ != block_->bytes())
            std::memmove(block_->bytes(), data_, kept);
        // Any capacity change reallocates, shrinking too: a 100-byte range (capacity 112) resized
        // to 10 moves into a 16-byte block.
        if (static_cast<unsigned>(block_->capacity) != capacity) {
            Block* fresh = NewBlock(capacity);
            if (fresh == nullptr) {
                clear();
                return false;
            }
            if (kept != 0)
                std::memcpy(fresh->bytes(), block_->bytes(), kept);
            Release(block_);
            block_ = fresh;
        }
    }
    data_ = block_->bytes();
    length_ = kept;
    return true;
}

// Returns at once when the block is unshared, the range starts at its first byte and the capacity
// covers n; otherwise copies length_ bytes into a block sized the largest of n, twice the old
// capacity and 256, so reserving 300 in a 256-byte block gives 512.
bool byte_buffer::Reserve(std::uint64_t n)
{
    if (n > kMaxLength)
        return false;
    if (block_ != nullptr && block_->refs == 1 && data_ == block_->bytes() &&
        static_cast<unsigned>(block_->capacity) >= n)
        return true;
    constexpr std::uint64_t kSmallest = 256;
    const std::uint64_t grown = block_ == nullptr ? 0 : 2 * std::uint64_t{static_cast<unsigned>(block_->capacity)};
    const auto capacity = static_cast<unsigned>(std::min<std::uint64_t>(
        std::max({n, grown, kSmallest}), kMaxLength)); // kMaxLength is a multiple of 16
    Block* fresh = NewBlock(Capacity(capacity));
    if (fresh == nullptr)
        return false;
    if (length_ != 0)
        std::memcpy(fresh->bytes(), data_, length_);
    Release(block_);
    block_ = fresh;
    data_ = fresh->bytes();
    return true;
}

unsigned char* byte_buffer::Extend(unsigned n)
{
    if (!Reserve(std::uint64_t{length_} + n))
        return nullptr;
    unsigned char* room = WritableData() + length_;
    length_ += n;
    return room;
}

unsigned char* byte_buffer::Open(unsigned offset, unsigned n)
{
    if (offset > length_ || !Reserve(std::uint64_t{length_} + n))
        return nullptr;
    unsigned char* gap = WritableData() + offset;
    // Shifts the tail right: offset 2 and n 3 on five bytes move bytes 2 to 4 into 5 to 7, and the
    // gap keeps stale bytes until the caller writes it.
    std::memmove(gap + n, gap, length_ - offset);
    length_ += n;
    return gap;
}

bool byte_buffer::Cut(unsigned offset, unsigned n)
{
    if (offset >= length_ || n == 0)
        return true;
    // Unshares the block first, so the shift does not change what other holders see.
    if (!Reserve(length_))
        return false;
    n = std::min(n, length_ - offset);
    unsigned char* at = WritableData() + offset;
    std::memmove(at, at + n, length_ - offset - n);
    length_ -= n;
    return true;
}

void byte_buffer::Truncate(unsigned n)
{
    length_ = std::min(length_, n);
}

bool byte_buffer::allocate(unsigned n)
{
    return MakeOwn(n, false);
}

bool byte_buffer::resize(unsigned n)
{
    // Keeps up to n leading bytes; growing does not raise the length, which the caller must set.
    return MakeOwn(n, true);
}

void byte_buffer::clear()
{
    Release(block_);
    block_ = nullptr;
    data_ = &kZeroByte;
    length_ = 0;
}

// A null or shared buffer first gets its own block, so the NUL never lands in another holder's
// bytes and a null buffer becomes empty; if that fails, the static zero byte is returned.
const char* byte_buffer::c_str()
{
    if (block_ == nullptr || block_->refs > 1) {
        if (!MakeOwn(length_, true))
            return reinterpret_cast<const char*>(&kZeroByte);
    }
    // The range lies inside the block, so the byte behind it is at worst the first spare byte.
    WritableData()[length_] = 0;
    return reinterpret_cast<const char*>(data_);
}

std::string byte_buffer::toString() const
{
    return std::string(reinterpret_cast<const char*>(data_), length_);
}

// Always builds a fresh block: two null operands give an empty, non-null result, while an
// oversized total gives null.
byte_buffer byte_buffer::operator+(const byte_buffer& other) const
{
    byte_buffer result;
    const std::uint64_t total = std::uint64_t{length_} + other.length_;
    if (total > kMaxLength || !result.allocate(static_cast<unsigned>(total)))
        return byte_buffer();
    if (length_ != 0)
        std::memcpy(result.WritableData(), data_, length_);
    if (other.length_ != 0)
        std::memcpy(result.WritableData() + length_, other.data_, other.length_);
    result.length_ = static_cast<unsigned>(total);
    return result;
}

byte_buffer& byte_buffer::operator+=(const byte_buffer& other)
{
    if (other.length_ == 0)
        return *this;
    // Keeps the other's bytes alive when it is this buffer or shares its block.
    const byte_buffer tail(other);
    const unsigned oldLength = length_;
    const std::uint64_t total = std::uint64_t{oldLength} + tail.length_;
    // Overflow or allocation failure clears the buffer to null; resize keeps the old bytes and old
    // length, and the new length is set below.
    if (total > kMaxLength || !resize(static_cast<unsigned>(total))) {
        clear();
        return *this;
    }
    std::memcpy(WritableData() + oldLength, tail.data_, tail.length_);
    length_ = static_cast<unsigned>(total);
    return *this;
}

// Shares the block. An offset at or past the end gives null; n of 0xFFFFFFFF or past the end takes
// the rest, so slice(2, 10) of five bytes has three, and n of 0 gives an empty, non-null slice.
byte_buffer byte_buffer::slice(unsigned offset, unsigned n) const
{
    if (offset >= length_)
        return byte_buffer();
    byte_buffer result(*this);
    const unsigned rest = length_ - offset;
    result.data_ = data_ + offset;
    result.length_ = (n == 0xFFFFFFFFu || n > rest) ? rest : n;
    return result;
}

void byte_buffer::format(const char* fmt, ...)
{
    char local[128];
    std::vector<char> heap;
    const char* text = local;
    int written;

    va_list args;
    va_start(args, fmt);
    va_list again;
    // Tries a 128-byte stack buffer, then 16384 bytes, then falls back to #ERROR#; the first
    // vsnprintf consumes args, so the retry needs this copy of the list.
    va_copy(again, args);
    written = std::vsnprintf(local, sizeof local, fmt, args);
    if (written < 0 || written >= static_cast<int>(sizeof local)) {
        heap.resize(16384);
        written = std::vsnprintf(heap.data(), heap.size(), fmt, again);
        text = heap.data();
        if (written < 0 || written >= static_cast<int>(heap.size())) {
            text = "#ERROR#";
            written = 7;
        }
    }
    va_end(again);
    va_end(args);
    *this = byte_buffer(text, static_cast<unsigned>(written));
}

// Keeps at most 63 characters per byte; with bytesPerLine 16 a newline follows every sixteenth
// byte, so a 32-byte source also ends with one.
byte_buffer byte_buffer::toHex(const byte_buffer& source, const char* fmt, int bytesPerLine)
{
    std::string text;
    char piece[64];
    // A count of 0 or below (other than -1) would divide by zero: it means no line breaks.
    const bool breakLines = bytesPerLine > 0;
    for (unsigned i = 0; i < source.length_; ++i) {
        const int n = std::snprintf(piece, sizeof piece, fmt, static_cast<unsigned>(source.data_[i]));
        if (n > 0)
            text.append(piece, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof piece - 1));
        if (breakLines && (i + 1) % static_cast<unsigned>(bytesPerLine) == 0)
            text += '\n';
    }
    byte_buffer result(text);
    // Leaves a NUL behind the text inside the block, so data() can later be read as a C string.
    result.c_str();
    return result;
}

// Pairs hex digits into bytes, skipping spaces; characters are not checked and a lone final digit
// is dropped. For "0a 1F", 0 and a give 0x0A, the space is skipped, and 1 and F give 0x1F.
byte_buffer byte_buffer::FromHex(const byte_buffer& text)
{
    byte_buffer result;
    if (!result.allocate(text.length_ / 2))
        return result;
    unsigned char* out = result.WritableData();
    unsigned count = 0;
    unsigned high = 0;
    bool haveHigh = false;
    for (unsigned i = 0; i < text.length_; ++i) {
        const unsigned c = text.data_[i];
        if (c == 0x20)
            continue;
        const unsigned digit = c > 0x60 ? c - 0x57 : (c > 0x40 ? c - 0x37 : c - 0x30);
        if (!haveHigh) {
            high = digit;
            haveHigh = true;
            continue;
        }
        // At most half the text's characters form pairs, so count stays within the allocation.
        out[count++] = static_cast<unsigned char>((high << 4) + digit);
        haveHigh = false;
    }
    result.length_ = count;
    return result;
}

unsigned char byte_buffer::FirstByte() const
{
    return length_ == 0 ? 0 : data_[0];
}

// p[0] is taken as a one-octet identifier. Accepts the short form or one to four long-form octets,
// non-minimal ones included, and rejects indefinite 0x80; 30 82 01 00 gives header 4 and contents
// 256. The contents length is not checked against available.
bool byte_buffer::ReadHeader(const unsigned char* p, std::uint64_t available, std::uint64_t& headerLength,
                             std::uint64_t& contentLength)
{
    if (available < 2)
        return false;
    const unsigned first = p[1];
    if (first < 0x80) {
        headerLength = 2;
        contentLength = first;
        return true;
    }
    if (first == 0x80 || first > 0x84)
        return false;
    const unsigned k = first - 0x80;
    if (2u + k > available)
        return false;
    std::uint64_t length = 0;
    for (unsigned i = 0; i < k; ++i)
        length = (length << 8) | p[2 + i];
    headerLength = 2u + k;
    contentLength = length;
    return true;
}

// A shared slice of the first TLV's contents; an unreadable header or a zero content length gives
// null.
byte_buffer byte_buffer::GetContents() const
{
    std::uint64_t header = 0;
    std::uint64_t length = 0;
    if (!ReadHeader(data_, length_, header, length) || length == 0)
        return byte_buffer();
    // Contents that run past the end are cut there.
    const std::uint64_t available = length_ - header;
    return slice(static_cast<unsigned>(header), static_cast<unsigned>(std::min(length, available)));
}

byte_buffer byte_buffer::GetContentsCopy() const
{
    // Returns the same block-sharing slice as GetContents.
    return GetContents();
}

// Walks TLVs from the start, stopping at a zero identifier octet or an unreadable header, and
// returns the n-th whole TLV as a shared slice; in 02 01 05 04 00, element 1 is 04 00.
byte_buffer byte_buffer::GetElement(int n) const
{
    if (n < 0)
        return byte_buffer();
    std::uint64_t offset = 0;
    int index = 0;
    while (length_ >= offset + 2) {
        if (data_[offset] == 0)
            break;
        std::uint64_t header = 0;
        std::uint64_t length = 0;
        if (!ReadHeader(data_ + offset, length_ - offset, header, length))
            break;
        const std::uint64_t size = header + length;
        if (index == n) {
            const std::uint64_t available = length_ - offset;
            return slice(static_cast<unsigned>(offset), static_cast<unsigned>(std::min(size, available)));
        }
        ++index;
        offset += size;
    }
    return byte_buffer();
}

// Same walk as GetElement; a final TLV whose contents run past the end still counts.
unsigned byte_buffer::CountElements() const
{
    std::uint64_t offset = 0;
    unsigned count = 0;
    while (length_ >= offset + 2) {
        if (data_[offset] == 0)
            break;
        std::uint64_t header = 0;
        std::uint64_t length = 0;
        if (!ReadHeader(data_ + offset, length_ - offset, header, length))
            break;
        ++count;
        offset += header + length;
    }
    return count;
}

// Byte 0 is the unused-bit count and bits follow most significant first. Contents 03 A0 give last
// = 16 − 3 − 9 = 4, so flags 0 to 4 read 1, 0, 1, 0, 0 and the rest are false.
void byte_buffer::UnpackBits(int n, bool* flags) const
{
    if (n <= 0 || flags == nullptr)
        return;
    // Index of the last significant bit; negative when there is none. Signed 64-bit, so that a
    // large unused-bits count cannot wrap around and let the loop read past the buffer.
    const std::int64_t last = length_ == 0 ? -1 : 8 * std::int64_t{length_} - data_[0] - 9;
    for (int i = 0; i < n; ++i) {
        if (i > last) {
            flags[i] = false;
            continue;
        }
        flags[i] = ((data_[1 + i / 8] >> (7 - i % 8)) & 1) != 0;
    }
}

} // namespace asn1_cv

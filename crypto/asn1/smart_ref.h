#pragma once

#include "crypto/asn1/byte_buffer.h"

#include <stdexcept>

namespace asn1_cv {

// Owning pointer to one heap value, or none. Every ASN.1 value keeps its contents octets in a
// smart_ref<byte_buffer>; holding none means "no value".
template <class T>
class smart_ref
{
public:
    smart_ref() = default;
    smart_ref(const smart_ref& other) : pointee_(other.pointee_ == nullptr ? nullptr : new T(*other.pointee_))
    {
    }
    ~smart_ref() { delete pointee_; }

    // Assigning the program-wide empty_buffer itself clears the reference; any other buffer, even
    // a null one, becomes the value.
    smart_ref& operator=(const T& value)
    {
        T* fresh = IsEmptyBuffer(value) ? nullptr : new T(value);
        delete pointee_;
        pointee_ = fresh;
        return *this;
    }

    smart_ref& operator=(const smart_ref& other)
    {
        if (this == &other)
            return *this;
        T* fresh = other.pointee_ == nullptr ? nullptr : new T(*other.pointee_);
        delete pointee_;
        pointee_ = fresh;
        return *this;
    }

    void reset()
    {
        delete pointee_;
        pointee_ = nullptr;
    }

    T* operator->()
    {
        if (pointee_ == nullptr)
            throw std::runtime_error("smart_ref<>::operator->() : unassigned");
        return pointee_;
    }

    const T* operator->() const
    {
        if (pointee_ == nullptr)
            throw std::runtime_error("smart_ref<>::operator->() const : unassigned");
        return pointee_;
    }

    // For readers that must not throw.
    T* get() const { return pointee_; }

private:
    static bool IsEmptyBuffer(const T& value)
    {
        return static_cast<const void*>(&value) == static_cast<const void*>(&empty_buffer);
    }

    T* pointee_ = nullptr;
};

} // namespace asn1_cv

#pragma once

#include "crypto/asn1/sequence.h"

#include <stdexcept>

namespace asn1_cv {

// SEQUENCE OF T: up to 32 items, created on demand as heap objects that the list owns. Items created
// with their tagging unset get ItemTagging.
template <class T, int ItemTagging>
class _sequence_of : public sequence
{
public:
    _sequence_of() { dynamic = true; }

    _sequence_of(const _sequence_of& other) : sequence(other)
    {
        try {
            CopyItems(other);
        } catch (...) {
            DeleteItems();
            throw;
        }
    }

    // Deep: the target's items are deleted (last first) and replaced by copies of the other's.
    _sequence_of& operator=(const _sequence_of& other)
    {
        if (this == &other)
            return *this;
        _sequence_of copy(other);
        sequence::operator=(other);
        DeleteItems();
        for (unsigned i = 0; i < copy.count; ++i)
            items[i] = copy.items[i];
        count = copy.count;
        copy.count = 0;
        return *this;
    }

    ~_sequence_of() override { DeleteItems(); }

    void SetNumComponents(unsigned n) override
    {
        if (n > kMaxComponents)
            throw std::runtime_error("asn1_cv::_sequence_of<>::SetNumComponents() : Too many components");
        while (count < n) {
            T* item = new T();
            if (item->tagging == 0)
                item->tagging = ItemTagging;
            items[count++] = item;
        }
        while (count > n)
            delete items[--count];
    }

    T& GetComponent(unsigned i)
    {
        if (i >= count)
            throw std::runtime_error("asn1_cv::_sequence_of<>::GetComponent() : index out of bounds");
        return static_cast<T&>(*items[i]);
    }

    const T& GetComponent(unsigned i) const
    {
        if (i >= count)
            throw std::runtime_error("asn1_cv::_sequence_of<>::GetComponent() : index out of bounds");
        return static_cast<const T&>(*items[i]);
    }

private:
    void CopyItems(const _sequence_of& other)
    {
        for (unsigned i = 0; i < other.count; ++i) {
            items[count] = new T(static_cast<const T&>(*other.items[i]));
            ++count;
        }
    }

    void DeleteItems()
    {
        while (count > 0)
            delete items[--count];
    }
};

} // namespace asn1_cv

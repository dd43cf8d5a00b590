#pragma once

#include <map>
#include <memory>
#include <mutex>

namespace wincrypt_compat {

// The live handles of one kind. A handle is the address of its object; calls look it up here
// first, so a stale or made-up handle is refused instead of being dereferenced, and a call that
// runs while another thread releases the handle keeps the object alive until it returns.
template <typename T>
class HandleTable
{
public:
    T* add(std::shared_ptr<T> object)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        T* handle = object.get();
        m_objects.emplace(handle, std::move(object));
        return handle;
    }

    std::shared_ptr<T> find(const T* handle) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_objects.find(handle);
        return it != m_objects.end() ? it->second : nullptr;
    }

    bool remove(const T* handle)
    {
        std::shared_ptr<T> released;
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_objects.find(handle);
        if (it == m_objects.end()) {
            return false;
        }
        released = std::move(it->second);
        m_objects.erase(it);
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::map<const T*, std::shared_ptr<T>> m_objects;
};

} // namespace wincrypt_compat

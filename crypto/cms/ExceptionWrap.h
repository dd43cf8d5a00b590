#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace cmsdetail {

// Runs body and turns anything it throws into a std::runtime_error whose text is the operation's
// prefix, "Exception: " and the original text. Callers see which operation failed, and wrapping
// nests when one operation fails inside another.
template <class Body>
auto RunWrapped(const char* prefix, Body&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(prefix) + "Exception: " + e.what());
    } catch (...) {
        throw std::runtime_error(std::string(prefix) + "Unknown exception");
    }
}

} // namespace cmsdetail

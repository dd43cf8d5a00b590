/*
 * Builds exceptions whose what() is the message. The details are the extra text followed, on
 * request, by the calling thread's drained OpenSSL error queue.
 */
#include "crypto/asn1/OSSLException.h"

#include <openssl/err.h>

OSSLException::OSSLException(const std::string& message, bool appendErrors, const std::string& extra)
    : message_(message)
{
    // The exception must exist even when its details cannot be built.
    try {
        // The extra text comes first, with the queue text appended directly after it and no
        // separator.
        details_ = extra;
        if (appendErrors)
            details_ += GetOpenSSLErrors();
    } catch (...) {
        details_.clear();
    }
}

OSSLException::~OSSLException() = default;

const char* OSSLException::what() const noexcept
{
    return message_.c_str();
}

// Peeks at the oldest error for its data, then removes that same error with ERR_get_error. A code
// of 0 means the queue is empty and returns the text built so far. The error text is cut to fit
// the buffer.
std::string OSSLException::GetOpenSSLErrors()
{
    std::string text;
    bool first = true;
    for (;;) {
        const char* data = nullptr;
        int flags = 0;
        ERR_peek_error_all(nullptr, nullptr, nullptr, &data, &flags);
        // Copied before the entry is removed, because the pointer refers to the queue's storage.
        // Data is kept only when it is flagged as a text string.
        const std::string dataText = (data != nullptr && (flags & ERR_TXT_STRING) != 0) ? data : "";
        const unsigned long code = ERR_get_error();
        if (code == 0)
            return text;
        char buffer[2048];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!first)
            text += "\n";
        first = false;
        text += buffer;
        if (!dataText.empty())
            text += " (" + dataText + ")";
    }
}

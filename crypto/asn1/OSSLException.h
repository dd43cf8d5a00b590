#pragma once

#include <exception>
#include <string>

// An OpenSSL failure: what() gives the message; the details hold the extra text and, when asked
// for, the thread's drained OpenSSL error queue.
class OSSLException : public virtual std::exception
{
public:
    OSSLException(const std::string& message, bool appendErrors, const std::string& extra);
    ~OSSLException() override;

    const char* what() const noexcept override;
    const std::string& details() const { return details_; }

    // The calling thread's OpenSSL error queue, one "text (data)" line per error, oldest first.
    // The queue is empty afterwards.
    static std::string GetOpenSSLErrors();

private:
    std::string message_;
    std::string details_;
};

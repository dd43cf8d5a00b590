#pragma once

#include <p11-kit/pkcs11.h>

#include <map>
#include <string>
#include <vector>

// The attributes of an object the stand-in keeps itself (credential objects, attribute
// certificates) or adds to a backend object (vendor attributes). Numbers are stored in the
// native CK_ULONG width, so byte-wise template matching works as a token would compare them.
class ObjectAttributes
{
public:
    using Bytes = std::vector<unsigned char>;

    void set(CK_ATTRIBUTE_TYPE type, const Bytes& value) { values_[type] = value; }
    void setBytes(CK_ATTRIBUTE_TYPE type, const void* data, size_t length);
    void setUlong(CK_ATTRIBUTE_TYPE type, CK_ULONG value);
    void setBool(CK_ATTRIBUTE_TYPE type, bool value);
    void setText(CK_ATTRIBUTE_TYPE type, const std::string& text)
    {
        setBytes(type, text.data(), text.size());
    }
    void erase(CK_ATTRIBUTE_TYPE type) { values_.erase(type); }

    bool has(CK_ATTRIBUTE_TYPE type) const { return values_.count(type) != 0; }
    const Bytes* find(CK_ATTRIBUTE_TYPE type) const;
    bool ulongValue(CK_ATTRIBUTE_TYPE type, CK_ULONG* out) const;
    bool boolValue(CK_ATTRIBUTE_TYPE type, bool fallback) const;
    bool empty() const { return values_.empty(); }
    const std::map<CK_ATTRIBUTE_TYPE, Bytes>& values() const { return values_; }

    // C_GetAttributeValue for one entry: fills it and returns CKR_OK, CKR_BUFFER_TOO_SMALL or
    // CKR_ATTRIBUTE_TYPE_INVALID, leaving CK_UNAVAILABLE_INFORMATION in the length on failure.
    CK_RV read(CK_ATTRIBUTE* entry) const;
    // Every entry of the template is present with an identical value.
    bool matches(const CK_ATTRIBUTE* templ, CK_ULONG count) const;

    // Persistence as "<prefix><type hex>=<value hex>" entries.
    void store(const std::string& prefix, std::map<std::string, std::string>* out) const;
    void restore(const std::string& prefix, const std::map<std::string, std::string>& in);

    // Folds a read-result into the overall result of a template the way tokens report it: the
    // first failure wins.
    static CK_RV combine(CK_RV overall, CK_RV entry) { return overall == CKR_OK ? entry : overall; }

private:
    std::map<CK_ATTRIBUTE_TYPE, Bytes> values_;
};

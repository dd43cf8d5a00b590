/*
 * Keeps a map from attribute type to raw bytes and answers PKCS#11 reads and template matches from
 * it. The typed setters all go through setBytes, so a boolean is stored as one CK_BBOOL byte and a
 * number as sizeof(CK_ULONG) native bytes. ulongValue and boolValue accept only values of exactly
 * those widths. read follows the C_GetAttributeValue size-query-then-fill protocol, matches
 * compares length before bytes, and store and restore turn the map into hex text keyed by a prefix
 * plus the type in hex.
 */
#include "middleware/p11/ObjectAttributes.h"

#include "middleware/p11/IniFile.h"
#include "middleware/p11/StateFile.h"

#include <cstdio>
#include <cstring>

void ObjectAttributes::setBytes(CK_ATTRIBUTE_TYPE type, const void* data, size_t length)
{
    const auto* p = static_cast<const unsigned char*>(data);
    // Replaces any earlier value of the type; a zero length gives an empty value that still counts
    // as present for has and find.
    values_[type] = Bytes(p, p + length);
}

void ObjectAttributes::setUlong(CK_ATTRIBUTE_TYPE type, CK_ULONG value)
{
    setBytes(type, &value, sizeof(value));
}

void ObjectAttributes::setBool(CK_ATTRIBUTE_TYPE type, bool value)
{
    CK_BBOOL b = value ? CK_TRUE : CK_FALSE;
    setBytes(type, &b, sizeof(b));
}

const ObjectAttributes::Bytes* ObjectAttributes::find(CK_ATTRIBUTE_TYPE type) const
{
    auto it = values_.find(type);
    return it == values_.end() ? nullptr : &it->second;
}

bool ObjectAttributes::ulongValue(CK_ATTRIBUTE_TYPE type, CK_ULONG* out) const
{
    const Bytes* v = find(type);
    // A value of another width, such as a 1-byte flag read as a number, is treated as absent
    // rather than widened or truncated.
    if (v == nullptr || v->size() != sizeof(CK_ULONG)) {
        return false;
    }
    std::memcpy(out, v->data(), sizeof(CK_ULONG));
    return true;
}

bool ObjectAttributes::boolValue(CK_ATTRIBUTE_TYPE type, bool fallback) const
{
    const Bytes* v = find(type);
    if (v == nullptr || v->size() != 1) {
        return fallback;
    }
    return (*v)[0] != 0;
}

CK_RV ObjectAttributes::read(CK_ATTRIBUTE* entry) const
{
    const Bytes* v = find(entry->type);
    if (v == nullptr) {
        entry->ulValueLen = CK_UNAVAILABLE_INFORMATION;
        return CKR_ATTRIBUTE_TYPE_INVALID;
    }
    // A null buffer is the size query: the length is reported and nothing is copied.
    if (entry->pValue == nullptr) {
        entry->ulValueLen = v->size();
        return CKR_OK;
    }
    if (entry->ulValueLen < v->size()) {
        entry->ulValueLen = CK_UNAVAILABLE_INFORMATION;
        return CKR_BUFFER_TOO_SMALL;
    }
    if (!v->empty()) {
        std::memcpy(entry->pValue, v->data(), v->size());
    }
    entry->ulValueLen = v->size();
    return CKR_OK;
}

bool ObjectAttributes::matches(const CK_ATTRIBUTE* templ, CK_ULONG count) const
{
    for (CK_ULONG i = 0; i < count; ++i) {
        const Bytes* v = find(templ[i].type);
        // Lengths must agree first, so a 1-byte CK_BBOOL in the template never matches a stored
        // CK_ULONG of the same value; an empty stored value matches an empty template entry
        // whatever its pointer.
        if (v == nullptr || v->size() != templ[i].ulValueLen) {
            return false;
        }
        if (!v->empty() &&
            (templ[i].pValue == nullptr || std::memcmp(v->data(), templ[i].pValue, v->size()) != 0)) {
            return false;
        }
    }
    return true;
}

void ObjectAttributes::store(const std::string& prefix, std::map<std::string, std::string>* out) const
{
    for (const auto& entry : values_) {
        char type[32];
        // Type 0x102 becomes the key "<prefix>102"; restore puts the 0x back before parseNumber
        // reads it.
        std::snprintf(type, sizeof(type), "%lx", entry.first);
        (*out)[prefix + type] = StateFile::toHex(entry.second);
    }
}

void ObjectAttributes::restore(const std::string& prefix, const std::map<std::string, std::string>& in)
{
    // Old contents are dropped even when no key carries the prefix. Because the map is sorted,
    // lower_bound plus the prefix test walks just the keys that start with the prefix; an entry
    // whose type or hex value fails to parse is skipped without error.
    values_.clear();
    for (auto it = in.lower_bound(prefix); it != in.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        unsigned long type = 0;
        Bytes value;
        if (parseNumber("0x" + it->first.substr(prefix.size()), &type) &&
            StateFile::fromHex(it->second, &value)) {
            values_[type] = value;
        }
    }
}

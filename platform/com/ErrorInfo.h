#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/com/Strings.h"
#include "platform/com/Unknown.h"

namespace kora486 {

/// A thread's error object: what went wrong in the last call that set one.
class IErrorInfo : public IUnknown {
public:
    virtual HResult GetGUID(Guid* iid) = 0;
    /// The strings are new and belong to the caller.
    virtual HResult GetSource(BSTR* source) = 0;
    virtual HResult GetDescription(BSTR* description) = 0;
    virtual HResult GetHelpFile(BSTR* helpFile) = 0;
    virtual HResult GetHelpContext(uint32_t* helpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

/// Fills a new error object (it also answers IErrorInfo).
class ICreateErrorInfo : public IUnknown {
public:
    virtual HResult SetGUID(const Guid& iid) = 0;
    virtual HResult SetSource(const char* source) = 0;
    virtual HResult SetDescription(const char* description) = 0;
    virtual HResult SetHelpFile(const char* helpFile) = 0;
    virtual HResult SetHelpContext(uint32_t helpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

/// Says which of an object's interfaces set error objects.
class ISupportErrorInfo : public IUnknown {
public:
    /// S_OK when calls through `iid` set the thread's error object on failure, else S_FALSE.
    virtual HResult InterfaceSupportsErrorInfo(const IID& iid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

/// A new, empty error object.
HResult CreateErrorInfo(ICreateErrorInfo** info);
/// Makes `info` (null to clear) the calling thread's error object, releasing the one before.
HResult SetErrorInfo(uint32_t reserved, IErrorInfo* info);
/// Hands over the calling thread's error object and clears it; S_FALSE and null when there is
/// none.
HResult GetErrorInfo(uint32_t reserved, IErrorInfo** info);

/// Takes the calling thread's error object, as GetErrorInfo does, and answers its description;
/// none when there is no object or it has no description.
std::optional<std::string> TakeErrorDescription();

}  // namespace kora486

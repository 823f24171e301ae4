#pragma once
// The exception family of the program. Every failure carries a message that
// can be shown to the user as it stands; EAbort is the silent cancel.
#include <stdexcept>
#include <string>

namespace vv {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message, int helpContext = 0)
        : std::runtime_error(message), FHelpContext(helpContext) {}
    std::string Message() const { return what(); }
    int HelpContext() const { return FHelpContext; }
    // The class name shown in the error dialog's details.
    virtual const char* ClassName() const { return "Exception"; }

private:
    int FHelpContext;
};

#define VV_EXCEPTION_CLASS(Name, Base)                                                                                 \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
        const char* ClassName() const override { return #Name; }                                                       \
    }

// A user's cancel: unwinds without any message.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
    const char* ClassName() const override { return "EAbort"; }
};

VV_EXCEPTION_CLASS(EInvalidGraphicOperation, Exception);
VV_EXCEPTION_CLASS(EInvalidGraphic, Exception);
VV_EXCEPTION_CLASS(EConvertError, Exception);
VV_EXCEPTION_CLASS(EStreamError, Exception);
VV_EXCEPTION_CLASS(EReadError, EStreamError);
VV_EXCEPTION_CLASS(EWriteError, EStreamError);
VV_EXCEPTION_CLASS(EFOpenError, EStreamError);
VV_EXCEPTION_CLASS(EFCreateError, EStreamError);
VV_EXCEPTION_CLASS(EOutOfMemory, Exception);
VV_EXCEPTION_CLASS(EListError, Exception);

// A failure that carries an operating-system or I/O error code.
class ECodedError : public Exception {
public:
    ECodedError(const std::string& message, int errorCode) : Exception(message), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};
VV_EXCEPTION_CLASS(EInOutError, ECodedError);
VV_EXCEPTION_CLASS(EOSError, ECodedError);

// A conversion the program does not offer. The GUI shows the message as an
// information box and then cancels silently.
class ENotImplemented : public Exception {
public:
    ENotImplemented() : Exception("Function not yet implemented") {}
    const char* ClassName() const override { return "ENotImplemented"; }
};

#undef VV_EXCEPTION_CLASS

inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
inline constexpr const char* SInvalidBitmap = "Bitmap image is not valid";
inline constexpr const char* SAssignError = "Cannot assign a %s to a %s";
inline constexpr const char* SOutOfMemory = "Out of memory";

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace vv

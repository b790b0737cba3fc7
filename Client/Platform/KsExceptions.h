#pragma once
// The exception hierarchy every library throws and catches. It lives in a
// shared library with default visibility so that plug-ins loaded with dlopen
// see the same type information.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#define KS_EXPORT __attribute__((visibility("default")))

class KS_EXPORT Exception : public std::exception {
public:
  explicit Exception(std::string message = {});
  ~Exception() override;

  // The class name as the log and the dialogs print it ("EAbort").
  virtual const char* ClassName() const { return "Exception"; }
  const std::string& Message() const { return FMessage; }
  void SetMessage(std::string message) { FMessage = std::move(message); }
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int context) { FHelpContext = context; }

  const char* what() const noexcept override { return FMessage.c_str(); }

  // Polymorphic copy and rethrow, for errors handed over between callbacks.
  virtual std::unique_ptr<Exception> Clone() const { return std::make_unique<Exception>(*this); }
  [[noreturn]] virtual void Raise() const { throw *this; }

private:
  std::string FMessage;
  int FHelpContext = 0;
};

// Declares a subclass with the usual constructors, ClassName, Clone and Raise.
#define KS_DECLARE_EXCEPTION(Name, Base)                                                   \
  class KS_EXPORT Name : public Base {                                                     \
  public:                                                                                  \
    using Base::Base;                                                                      \
    const char* ClassName() const override { return #Name; }                              \
    std::unique_ptr<Exception> Clone() const override { return std::make_unique<Name>(*this); } \
    [[noreturn]] void Raise() const override { throw *this; }                              \
  }

// The silent abort: ends an operation the user declined; shown to nobody.
KS_DECLARE_EXCEPTION(EAbort, Exception);
KS_DECLARE_EXCEPTION(EAssertionFailed, Exception);
KS_DECLARE_EXCEPTION(EConvertError, Exception);
KS_DECLARE_EXCEPTION(EInOutError, Exception);
KS_DECLARE_EXCEPTION(EFOpenError, Exception);
KS_DECLARE_EXCEPTION(EFCreateError, Exception);
KS_DECLARE_EXCEPTION(EArgumentError, Exception);

// An operating-system failure; ErrorCode is the errno value.
class KS_EXPORT EOSError : public Exception {
public:
  explicit EOSError(std::string message = {}, int errorCode = 0);
  const char* ClassName() const override { return "EOSError"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EOSError>(*this); }
  [[noreturn]] void Raise() const override { throw *this; }
  int ErrorCode() const { return FErrorCode; }
  void SetErrorCode(int code) { FErrorCode = code; }
  // Builds the error from errno (or the given code) with its system text.
  static EOSError FromErrno(int errorCode, const std::string& context = {});

private:
  int FErrorCode = 0;
};

// A COM-style failure carrying an HRESULT.
class KS_EXPORT EOleSysError : public Exception {
public:
  explicit EOleSysError(std::string message = {}, int32_t errorCode = 0, int helpContext = 0);
  const char* ClassName() const override { return "EOleSysError"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EOleSysError>(*this); }
  [[noreturn]] void Raise() const override { throw *this; }
  int32_t ErrorCode() const { return FErrorCode; }
  void SetErrorCode(int32_t code) { FErrorCode = code; }

private:
  int32_t FErrorCode = 0;
};

// An error reported by a COM object through its error info (source and help file).
class KS_EXPORT EOleException : public EOleSysError {
public:
  EOleException(std::string message, int32_t errorCode, std::string source = {},
                std::string helpFile = {}, int helpContext = 0);
  const char* ClassName() const override { return "EOleException"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<EOleException>(*this); }
  [[noreturn]] void Raise() const override { throw *this; }
  const std::string& Source() const { return FSource; }
  const std::string& HelpFile() const { return FHelpFile; }

private:
  std::string FSource;
  std::string FHelpFile;
};

// Raises EAssertionFailed with the given text when the condition is false.
KS_EXPORT void Assert(bool condition, const std::string& message);

// Copies the exception currently being handled, whatever its type; a foreign
// std::exception becomes a plain Exception with its what() text.
KS_EXPORT std::unique_ptr<Exception> CaptureCurrentException();

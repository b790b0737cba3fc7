#pragma once
// ENError: the one exception for server errors and for the client's own errors
// raised in the same form. It keeps the text it was built from in Message and
// the cleaned text for the user in Msg.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KsExceptions.h"
#include "KsTypes.h"

// One server check the user may choose to ignore.
struct TIgnoreParams {
  std::string Code;   // identifier of the server check
  std::string Param;  // the parameter the check applies to
};
using TIgnoreParamsList = std::vector<TIgnoreParams>;

// The text put before a server error that is not an XML document.
inline constexpr const char* SServerErrorPrefix = "Произошла серверная ошибка \r";
// Server error texts that are not XML start with this prefix and a four-digit code.
inline constexpr const char* SServerErrorTextPrefix = "KELDA-";
// A server answer that reports an error starts with this prefix; the error
// document follows, after one blank as the server writes it.
inline constexpr const char* SServerErrorAnswerPrefix = "error:";

// The error document of an "error:" answer: the text after the prefix and an
// optional blank ("error:<doc" and "error: <doc" both read), empty when nothing
// follows. A text without the prefix is returned unchanged.
KS_EXPORT std::string ServerErrorAnswerDocument(const std::string& AAnswer);

class KS_EXPORT ENError : public EOleSysError {
public:
  // Message is AMsg unchanged; Msg, AlterMsg and Params come from the
  // "<ALTERMSG>" and "<EXINFO>" markers inside AMsg. ErrorCode = -aCode.
  ENError(const std::string& AMsg, int32_t aCode);
  // Msg = Message = AMsg, AlterMsg = AAlterMsg, Code -1, ErrorCode 1.
  ENError(const std::string& AMsg, const std::string& AAlterMsg);
  // The base exception's plain form: Message only, Code 0, Msg not set (Msg
  // then reads as Message).
  explicit ENError(const std::string& AMessage);

  // AMsg formatted with Args by Format (NStringUtils: "%s" and "%d" take the
  // next argument, "%%" is a percent sign); Msg = Message, Code 0, ErrorCode 0.
  static ENError CreateFmt(const std::string& AMsg, std::initializer_list<std::string> Args);
  // As CreateFmt, but ErrorCode 1 (the resource-string form).
  static ENError CreateResFmt(const std::string& Msg, std::initializer_list<std::string> Args);
  // Message is the XML text of an ERROR element with MESSAGE and ALTERMSG
  // children holding AMsg and AlterMsg as CDATA; Msg = AMsg, AlterMsg = AlterMsg.
  static ENError CreateWithDescription(const std::string& AMsg, const std::string& AlterMsg,
                                       int32_t aCode);
  // Reads the server's error document (or a plain "KELDA-nnnn ..." text); never
  // fails on bad input. ResponseData keeps AMsg.
  static ENError CreateFromServerResult(const std::string& AMsg);

  const char* ClassName() const override { return "ENError"; }
  std::unique_ptr<Exception> Clone() const override { return std::make_unique<ENError>(*this); }
  [[noreturn]] void Raise() const override { throw *this; }

  int32_t Code() const { return FCode; }
  bool Ignorable() const { return FIgnorable; }
  // The checks the user may ignore; empty unless built from a server document.
  const TIgnoreParamsList& IgnoreParams() const;
  bool HasIgnoreParams() const { return FIgnoreParams.has_value(); }
  // The text for the user; when it was never set, Message.
  const std::string& Msg() const { return FMsg ? *FMsg : Message(); }
  const std::string& AlterMsg() const { return FAlterMsg; }
  const std::string& Params() const { return FParams; }
  void SetParams(std::string value) { FParams = std::move(value); }
  const std::string& ResponseData() const { return FResponseData; }
  // The connection to the server was lost (Code is E_ABORT).
  bool IsServerConnectionInvalid() const { return FCode == E_ABORT; }

private:
  ENError() = default;
  void ApplyMarkers(const std::string& text);
  // False when the text is not a well-formed XML document.
  bool ReadServerDocument(const std::string& xml);

  int32_t FCode = 0;
  std::string FParams;
  std::optional<TIgnoreParamsList> FIgnoreParams;
  bool FIgnorable = false;
  std::optional<std::string> FMsg;
  std::string FAlterMsg;
  std::string FResponseData;
};

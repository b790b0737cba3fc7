#pragma once
// The compressed payload form "gzipv2": the six ASCII bytes "gzipv2" followed
// by a gzip stream. Task texts above 8192 bytes travel in it, and the server
// answers in it when asked to compress. Byte buffers are std::string.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "KsExceptions.h"

// Payloads up to this many bytes are sent as they are.
constexpr size_t GZIPV2_THRESHOLD = 8192;
constexpr std::string_view GZIPV2_MARKER = "gzipv2";

// A gzip stream that cannot be read (truncated, corrupt) or an answer that is not UTF-8.
KS_DECLARE_EXCEPTION(EPayloadError, Exception);

// RFC 1952 stream of AData: no name, no comment, modification time 0, default level.
KS_EXPORT std::string GzipCompress(std::string_view AData);
// The data of a complete gzip stream; raises EPayloadError when it is truncated
// or corrupt, and EPayloadTooLarge as soon as the output would exceed AMaxSize
// (inflation stops there: a small stream can expand a thousandfold).
KS_DECLARE_EXCEPTION(EPayloadTooLarge, EPayloadError);
KS_EXPORT std::string GzipDecompress(std::string_view AStream, size_t AMaxSize = SIZE_MAX);

// In place: leaves at most GZIPV2_THRESHOLD bytes alone, otherwise replaces
// them by the marker and their gzip stream.
KS_EXPORT void CompressPayload(std::string& AData);
// CompressPayload into a new buffer, leaving AData alone.
KS_EXPORT std::string CompressedPayload(std::string_view AData);
// How the compressor codes the bytes. Repeats: it looks for repeated strings
// (the library's default level, as above). BytesOnly: it only codes the bytes
// by their frequency; for data without repeats (Base64 of packed files) that is
// nearly as small and several times faster.
enum class TGzipMethod { Repeats, BytesOnly };
// CompressedPayload with the given method; any gzip reader reads both.
KS_EXPORT std::string CompressedPayload(std::string_view AData, TGzipMethod AMethod);
// The payload bytes of an answer: un-gzipped (trailing bytes below 33 removed)
// when it starts with the marker, otherwise the bytes as they are.
KS_EXPORT std::string DecompressPayload(std::string_view AStream, size_t AMaxSize = SIZE_MAX);
// DecompressPayload as UTF-8 text; EPayloadError when it is not well-formed UTF-8.
KS_EXPORT std::string DecodePayloadText(std::string_view ABuffer, size_t AMaxSize = SIZE_MAX);

// Texts of a scan's records: names and comments from code page 437 into UTF-8, bytes and
// CRC-32 values in hexadecimal, DOS dates as ISO 8601, host paths for a line of text, and a
// record as one line of JSON.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

// A name or comment of an archive in UTF-8: bytes 00h to 7Fh as themselves (a JSON line escapes
// the control bytes among them), 80h to FFh as the characters of code page 437, the DOS code
// page of the archives' writers. The result is valid UTF-8 whatever the bytes.
std::string CodePageText(std::string_view bytes);
// Two lower-case hexadecimal digits a byte.
std::string BytesInHex(std::string_view bytes);
// Eight upper-case hexadecimal digits, as the listing shows a CRC-32.
std::string CrcInHex(uint32_t value);
// The packed DOS date and time as a zone-less ISO 8601 date and time ("1992-03-04T05:06:08");
// empty when the words hold a date or time that cannot be (a month 0 or 13, 30 February, an
// hour 24, 60 seconds and more).
std::string DosTimestamp(uint16_t date, uint16_t time);
// A host path for a line of text: bytes below 20h and 7Fh as "?".
std::string PrintablePath(std::string_view path);
// The record as one line of JSON without its line end. Bytes that are no UTF-8 (in a host
// path) become U+FFFD; nothing else is changed.
std::string JsonLine(const nlohmann::ordered_json& record);

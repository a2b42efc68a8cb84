// Texts of a scan's records: bytes and CRC-32 values in hexadecimal, DOS dates as ISO 8601,
// host paths for a line of text, and a record as one line of JSON. Names and comments reach
// UTF-8 through the code page (platform/code_page.h).
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

// Two lower-case hexadecimal digits a byte.
std::string BytesInHex(std::string_view bytes);
// Eight upper-case hexadecimal digits, as the listing shows a CRC-32.
std::string CrcInHex(uint32_t value);
// The packed DOS date and time as a zone-less ISO 8601 date and time ("1992-03-04T05:06:08");
// empty when the words hold a date or time that cannot be (a month 0 or 13, 30 February, an
// hour 24, 60 seconds and more).
std::string DosTimestamp(uint16_t date, uint16_t time);
// How both outputs name an entry: its archive as shown, "/" and its name in UTF-8, so that an
// entry of an archive in an entry reads OUTER.ZIP#INNER.ZIP/NAME.
std::string EntryPath(std::string_view archive, std::string_view name);
// A host path for a line of text: bytes below 20h and 7Fh as "?".
std::string PrintablePath(std::string_view path);
// The record as one line of JSON without its line end. Bytes that are no UTF-8 (in a host
// path) become U+FFFD; nothing else is changed.
std::string JsonLine(const nlohmann::ordered_json& record);

// Inside the platform: DOS's packed date and time words and the host times they stand for.
// A time word is hour << 11 | minute << 5 | second / 2, a date word (year - 1980) << 9 |
// month << 5 | day, both in local time.
#pragma once

#include <cstdint>
#include <ctime>

// The words of a host time; a time before 1980 becomes 1980-01-01 00:00:00, one after 2107
// the last second that the words can hold.
void PackDosDateTime(time_t when, uint16_t& time, uint16_t& date);
// The host time of the words, each field out of range brought into range (archives in the
// wild carry impossible dates); -1 when the host cannot represent it.
time_t UnpackDosDateTime(uint16_t time, uint16_t date);

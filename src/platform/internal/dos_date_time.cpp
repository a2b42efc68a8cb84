// DOS's packed date and time words, to and from host times.
#include "platform/internal/dos_date_time.h"

namespace {

int Clamp(int value, int low, int high) {
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

void PackDosDateTime(time_t when, uint16_t& time, uint16_t& date) {
    tm local{};
    if (localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1;  // 1980-01-01 00:00:00
        return;
    }
    if (local.tm_year > 80 + 127) {
        time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
        date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                 local.tm_mday);
}

time_t UnpackDosDateTime(uint16_t time, uint16_t date) {
    // The entries of an archive often share one date and time, and the host's conversion
    // looks at the time zone's file again at each call: the last answer is kept, one for each
    // thread that asks.
    struct Unpacked {
        bool known = false;
        uint16_t time = 0;
        uint16_t date = 0;
        time_t when = 0;
    };
    thread_local Unpacked last;
    if (last.known && last.time == time && last.date == date) {
        return last.when;
    }
    tm local{};
    local.tm_year = 80 + (date >> 9);
    local.tm_mon = Clamp((date >> 5) & 0x0F, 1, 12) - 1;
    static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 1980 + (date >> 9);
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int days = local.tm_mon == 1 && !leap ? 28 : monthDays[local.tm_mon];
    local.tm_mday = Clamp(date & 0x1F, 1, days);
    local.tm_hour = Clamp(time >> 11, 0, 23);
    local.tm_min = Clamp((time >> 5) & 0x3F, 0, 59);
    local.tm_sec = Clamp((time & 0x1F) * 2, 0, 58);
    local.tm_isdst = -1;
    last = {true, time, date, mktime(&local)};
    return last.when;
}

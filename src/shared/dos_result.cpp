// The words of DOS's result codes.
#include "shared/dos_result.h"

#include "shared/filename.h"

Text255 DosResultText(uint16_t result) {
    switch (result) {
        case 2:
            return "File Not Found";
        case 3:
            return "Path Not Found";
        case 5:
            return "Access Denied";
        case 101:
            return "Disk Full";
        default:
            return Text255("I/O Error # ") + NumberText(result, 0).View();
    }
}

// The words of DOS's result codes.
#include "shared/dos_result.h"

#include "shared/filename.h"

// Gives four codes fixed words; any other falls through to its decimal number, unpadded because
// the width passed to NumberText is 0.
Text255 DosResultText(uint16_t result) {
    switch (result) {
        case dosFileNotFound:
            return "File Not Found";
        case dosPathNotFound:
            return "Path Not Found";
        case dosAccessDenied:
            return "Access Denied";
        case dosDiskFull:
            return "Disk Full";
        default:
            return Text255("I/O Error # ") + NumberText(result, 0).View();
    }
}

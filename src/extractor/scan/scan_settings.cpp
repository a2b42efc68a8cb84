// The one set of a scan's settings.
#include "extractor/scan/scan_settings.h"

ScanSettings scanSettings;
ScanFaults scanFaults;

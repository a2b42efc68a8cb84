// The one set of unzek's settings.
#include "extractor/extractor_settings.h"

ExtractorSettings extractorSettings;
FileSpecUse fileSpecUse;

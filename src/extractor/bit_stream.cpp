// The one bit stream of the program.
#include "extractor/bit_stream.h"

BitStream bitStream;
DecoderPaths decoderPaths;

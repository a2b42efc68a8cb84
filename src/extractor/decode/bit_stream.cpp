// The one bit stream of the program.
#include "extractor/decode/bit_stream.h"

BitStream bitStream;
DecoderPaths decoderPaths;

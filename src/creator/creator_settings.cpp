// The one set of zekpak's settings.
#include "creator/creator_settings.h"

CreatorSettings creatorSettings;

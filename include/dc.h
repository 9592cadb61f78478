// The one volume setting.
#pragma once

extern int Volume_Level;  // music volume, 0..MIX_MAX_VOLUME

// The folder where the desktop keeps the last rides, and reading a ride file.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
  RIDE_KEEP = 20,  // rides kept in the folder
};

// The rides folder, $XDG_DATA_HOME/thornwhirl/rides (an XDG_DATA_HOME that is
// not an absolute path is ignored, as the XDG rules say) or
// $HOME/.local/share/thornwhirl/rides. Returns 0 when neither is known or the
// path does not fit.
int RIDEFolder(char *path, size_t size);

// Writes a ride into the folder (created as needed) as ride-<date>-<time>-<n>.twr
// and removes the oldest rides beyond RIDE_KEEP. Returns 1 on success; on
// failure 0 with the reason in error.
int RIDESave(const uint8_t *bytes, size_t length, char *error, size_t errorSize);

// The newest ride in the folder; 0 when there is none (reason in error).
int RIDELatest(char *path, size_t size, char *error, size_t errorSize);

// Reads a whole file of at most RIDE_MAX_BYTES into buffer; returns its length,
// or -1 with the reason in error.
long RIDELoad(const char *path, uint8_t *buffer, size_t capacity, char *error, size_t errorSize);

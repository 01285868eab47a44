// The reflected CRC-32 of IEEE 802.3 (polynomial 0xEDB88320, the one zlib computes), which
// guards the database record and the headers.
#pragma once

#include <cstddef>
#include <cstdint>

// A count of 0 or less gives 0.
uint32_t Crc32(const void* data, int count);
// The CRC-32 of a message given in pieces: start from 0 and pass each piece with the value
// so far; Crc32Continue(Crc32Continue(0, a), b) is the CRC-32 of a followed by b.
uint32_t Crc32Continue(uint32_t crc, const void* data, size_t count);

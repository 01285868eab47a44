// CRC-32 with a table built at compile time.
#include "engine/storage/Crc32.h"

#include <array>

namespace {

constexpr uint32_t Crc32Polynomial = 0xEDB88320;

constexpr std::array<uint32_t, 256> MakeCrc32Table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Each entry is the byte n run through eight shift steps, XORing the polynomial whenever the
    // bit shifted out is 1; entry 0 stays 0.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (Crc32Polynomial ^ (c >> 1)) : (c >> 1);
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> Crc32Table = MakeCrc32Table();

}  // namespace

uint32_t Crc32(const void* data, int count) {
  // A negative count is stopped here, before it would turn into a huge size_t.
  if (count <= 0) return 0;
  return Crc32Continue(0, data, static_cast<size_t>(count));
}

uint32_t Crc32Continue(uint32_t crc, const void* data, size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The value is kept inverted during the loop and inverted back on return, which is why chained
  // calls can start from 0.
  crc ^= 0xFFFFFFFF;
  for (size_t i = 0; i < count; ++i) crc = (crc >> 8) ^ Crc32Table[(crc ^ bytes[i]) & 0xFF];
  return crc ^ 0xFFFFFFFF;
}

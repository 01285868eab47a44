/*
 * Builds TStream's helpers on its four virtual primitives and implements TMemoryStream as a byte
 * vector with a position. Size seeks to the end and back, so it relies on Seek to restore the
 * position. ReadBuffer and WriteBuffer turn short transfers into exceptions, and CopyFrom,
 * ReadString and the memory stream's load and save all go through them.
 */
#include "platform/Stream.h"

#include <algorithm>
#include <cstring>

#include "platform/ComponentText.h"

namespace {

constexpr int64_t CopyChunk = 65536;

}  // namespace

int64_t TStream::Size() {
  const int64_t position = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A zero count skips the call. Asking for 10 bytes with 4 left throws EReadError.
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // Rewinding the source loses its earlier position.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // The buffer holds at most 64 KiB, however large count is. For an empty source it stays empty
  // and the loop never runs.
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min(count, CopyChunk)));
  int64_t copied = 0;
  while (copied < count) {
    const int64_t n = std::min(count - copied, CopyChunk);
    source.ReadBuffer(chunk.data(), n);
    WriteBuffer(chunk.data(), n);
    copied += n;
  }
  return copied;
}

std::string TStream::ReadString() {
  const int64_t position = Position();
  const int64_t size = Size();
  // A position past the end gives an empty string rather than a negative size.
  std::string text(static_cast<size_t>(std::max<int64_t>(size - position, 0)), '\0');
  ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  return text;
}

void TStream::WriteString(std::string_view text) {
  WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = static_cast<int64_t>(FBytes.size());
  // Nothing is read at or past the end, or for a count of zero or less.
  if (count <= 0 || FPosition >= size) return 0;
  const int64_t n = std::min(count, size - FPosition);
  std::memcpy(buffer, FBytes.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t end = FPosition + count;
  // Writing from beyond the end grows the vector, with zeros between the old end and the position.
  if (end > static_cast<int64_t>(FBytes.size())) FBytes.resize(static_cast<size_t>(end));
  std::memcpy(FBytes.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == soCurrent) base = FPosition;
  if (origin == soEnd) base = static_cast<int64_t>(FBytes.size());
  // Positions past the end are allowed; only negative ones throw.
  if (base + offset < 0) throw EReadError("Invalid stream position");
  FPosition = base + offset;
  return FPosition;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EWriteError("Invalid stream size");
  FBytes.resize(static_cast<size_t>(size));
  // Shrinking below the position pulls the position back to the new end.
  FPosition = std::min(FPosition, size);
}

void TMemoryStream::Clear() {
  FBytes.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  const int64_t size = source.Size();
  // The buffer is sized first, so ReadBuffer throws if the source yields fewer bytes than its Size
  // reported.
  FBytes.assign(static_cast<size_t>(size), 0);
  source.ReadBuffer(FBytes.data(), size);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& target) const {
  target.WriteBuffer(FBytes.data(), static_cast<int64_t>(FBytes.size()));
}

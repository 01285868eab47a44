// The class library's byte streams: a position and a size, reading and writing at the
// position. TMemoryStream keeps its bytes in memory; writing past the end grows it, and a
// position beyond the end reads nothing. Blob fields are read and written through streams.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  // The number of bytes transferred (fewer than count only at the end, for reads).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // The new position; EReadError for a position before the start.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual void SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  int64_t Size();

  // EReadError ("Stream read error") / EWriteError ("Stream write error") unless exactly
  // count bytes were transferred.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from the source's position, or the whole source from its start when
  // count is 0. Returns the number of bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);
  // The bytes from the position to the end, and writing a text at the position.
  std::string ReadString();
  void WriteString(std::string_view text);
};

class TMemoryStream : public TStream {
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;

  void Clear();
  const std::vector<uint8_t>& Bytes() const { return FBytes; }
  // Replaces the content with the whole of source; position 0.
  void LoadFromStream(TStream& source);
  // Writes the whole content at the target's position.
  void SaveToStream(TStream& target) const;

 private:
  std::vector<uint8_t> FBytes;
  int64_t FPosition = 0;
};

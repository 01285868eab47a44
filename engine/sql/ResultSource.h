// What a result set needs of the datasets its rows come from, kept to two small interfaces
// so that result sets do not depend on the dataset framework: the dataset frees the
// bookmarks that rows hold, and a table field tells a result column its display width.
#pragma once

#include <cstdint>

class TResultSourceDataSet {
 public:
  virtual ~TResultSourceDataSet() = default;
  // Frees a bookmark (a positive number) that a result row kept.
  virtual void FreeBookmark(int32_t bookmark) = 0;
};

class TResultSourceField {
 public:
  virtual ~TResultSourceField() = default;
  // String, fixed-char, wide-string and GUID fields.
  virtual bool IsCharacterField() const = 0;
  virtual int32_t Size() const = 0;
  virtual int32_t DataSize() const = 0;
};

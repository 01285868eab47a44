// The small types of the dataset framework: states, the get modes and results of the
// record protocol, bookmark flags, data events, option sets and event signatures. The
// ordinals are the class library's, which the engine's datasets rely on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"

class TDataSet;
class TField;

enum TDataSetState : uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,      // a key buffer is being edited (SetKey, ranges)
  dsCalcFields,  // OnCalcFields runs; fields read and write CalcBuffer()
  dsFilter,      // OnFilterRecord runs, or a dataset reads a record of its own choice
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening,
};

enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };

// Where a buffered record stands: on a record, before the first, after the last, or new.
enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TDataEvent : uint8_t {
  deFieldChange,      // info: the field
  deRecordChange,     // info: the field or nullptr
  deDataSetChange,    // the buffered records were read again
  deDataSetScroll,    // info: const int*, how far the buffered records moved in the ring
  deLayoutChange,     // fields or buffer count changed
  deUpdateRecord,     // controls write their pending edits into the fields
  deUpdateState,      // the state changed
  deCheckBrowseMode,  // the dataset is about to leave the record
  dePropertyChange,
  deFieldListChange,
  deFocusControl,  // info: the field
};

enum TDataAction : uint8_t { daFail, daAbort, daRetry };
enum TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };

// Option sets, as bit masks with the class library's bit values.
using TLocateOptions = uint8_t;
constexpr TLocateOptions loCaseInsensitive = 1;
constexpr TLocateOptions loPartialKey = 2;

using TFilterOptions = uint8_t;
constexpr TFilterOptions foCaseInsensitive = 1;
constexpr TFilterOptions foNoPartialCompare = 2;

using TResyncMode = uint8_t;
constexpr TResyncMode rmExact = 1;   // the current record must still be there
constexpr TResyncMode rmCenter = 2;  // put it in the middle of the buffered records

// A record buffer is raw memory whose layout only the dataset knows.
using TRecordBuffer = uint8_t*;
using TRecordBufferPtr = std::unique_ptr<uint8_t[]>;

// A bookmark is the dataset's BookmarkSize bytes; empty means none.
using TBookmark = std::vector<uint8_t>;

// Raises EDatabaseError with the message.
[[noreturn]] void DatabaseError(const std::string& message);

using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
using TDataSetErrorEvent = std::function<void(TDataSet&, EDatabaseError&, TDataAction&)>;
using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

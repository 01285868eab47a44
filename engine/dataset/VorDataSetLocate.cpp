// TVorDataSet: locate by arbitrary field values, through an index where its key covers the
// leading searched fields and by scanning that index's order for the rest.
//
// The scan may stop early only on a field whose order in the index is exactly the order of
// the locate's comparison: a key field whose case rule is the locate's, compared whole. A
// partial string value places the start of the scan (every value beginning with it sorts at
// or after it) but never ends it, and no key field after it narrows the search: the locale
// orders whole values, so the values beginning with "Ab" are not contiguous ("ABC" lies
// between "Abc" and "Abd"), nor are the cities that follow them in an index on (Name, City).
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/dataset/FilterMgr.h"
#include "engine/dataset/VorDataSet.h"
#include "engine/dataset/VorDataSetAccess.h"
#include "engine/storage/LittleEndian.h"
#include "engine/storage/VorCommon.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/RecordLayout.h"
#include "platform/Collation.h"
#include "platform/Exception.h"
#include "platform/StringList.h"

namespace {

bool SameName(const std::string& a, const std::string& b) {
  return platform::CollateAnsi(a.data(), static_cast<int>(a.size()), b.data(),
                               static_cast<int>(b.size()), true) == 0;
}

int Sign(double v) {
  return (v > 0) - (v < 0);
}

double GetDouble(const uint8_t* p) {
  double value = 0;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// A field without value sorts after every value.
int FlagOf(const uint8_t* buffer, const TInternalFieldItem& field) {
  const uint8_t flag = buffer[field.NullFlagOffset()];
  return flag == record::NullFlagNull ? 3 : flag;
}

}  // namespace

int TVorDataSet::InternalCompareRecords(const uint8_t* a, const uint8_t* b, int& field,
                                        bool partial, bool caseInsensitive,
                                        const TSearchFields& searchFields) {
  constexpr const char* Context = "TVorDataSet.InternalCompareRecords";
  field = -1;
  for (int i = 0; i < searchFields.Count(); ++i) {
    const TSearchFieldItem& item = searchFields.Items(i);
    const int fa = FlagOf(a, item);
    const int fb = FlagOf(b, item);
    int c = fa - fb;
    if (c == 0 && fa != 3) {
      const uint8_t* pa = a + item.DataOffset();
      const uint8_t* pb = b + item.DataOffset();
      switch (item.DataType()) {
        case ftString: {
          int la = le::GetU16(a + item.SizeMarkerOffset());
          const int lb = le::GetU16(b + item.SizeMarkerOffset());
          // b holds the searched value: partially, a matches when it begins with it.
          if (partial) la = std::min(la, lb);
          c = FSortFunction(reinterpret_cast<const char*>(pa), reinterpret_cast<const char*>(pb),
                            la, lb, caseInsensitive, false);
          break;
        }
        case ftSmallint:
          c = static_cast<int16_t>(le::GetU16(pa)) - static_cast<int16_t>(le::GetU16(pb));
          break;
        case ftWord:
          c = static_cast<int>(le::GetU16(pa)) - static_cast<int>(le::GetU16(pb));
          break;
        case ftInteger:
        case ftAutoInc:
          c = CompareIntegers(static_cast<int32_t>(le::GetU32(pa)),
                              static_cast<int32_t>(le::GetU32(pb)));
          break;
        case ftBoolean:
          c = static_cast<int>(pa[0]) - static_cast<int>(pb[0]);
          break;
        case ftFloat:
        case ftCurrency:
        case ftDate:
        case ftTime:
        case ftDateTime:
          c = Sign(GetDouble(pa) - GetDouble(pb));
          break;
        default:
          RaiseDatabaseError(10000, Context, FieldTypeName(item.DataType()));
      }
    }
    if (item.KeyFlag() != 0) c = -c;
    if (c != 0) {
      field = i;
      return c < 0 ? -1 : 1;
    }
  }
  return 0;
}

std::string TVorDataSet::FindIndexForFields(const std::string& fieldList) {
  CheckDataSetOpen();
  TIndexItem* index = FIndexMgr->IndexForFields(fieldList, false);
  if (index == nullptr) RaiseDatabaseError(9997, "TVorDataSet.FindIndexForFields", fieldList);
  return index->IndexName;
}

void TVorDataSet::BuildSearchFields(TIndexItem& index, std::vector<std::string>& names,
                                    TLocateOptions options, TSearchFields& fields,
                                    uint8_t* searchCopy) {
  constexpr const char* Context = "TVorDataSet.DoLocate";
  const bool caseInsensitive = (options & loCaseInsensitive) != 0;
  const bool partial = (options & loPartialKey) != 0;
  const int count = static_cast<int>(names.size());
  // Names into key order, as far as the key fields are named.
  for (int k = 0; k < index.KeyFields.Count(); ++k) {
    const TKeyFieldItem& key = index.KeyFields.Items(k);
    if (key.Hidden || key.KeyIndex < 0 || key.KeyIndex >= count) continue;
    for (int p = 0; p < count; ++p) {
      if (p != key.KeyIndex && SameName(names[static_cast<size_t>(p)], key.FieldName)) {
        std::swap(names[static_cast<size_t>(p)], names[static_cast<size_t>(key.KeyIndex)]);
        break;
      }
    }
  }
  const TInternalFields& layout = FRecordMgr->Fields();
  int inIndex = 0;
  for (; inIndex < count && inIndex < index.KeyFields.Count(); ++inIndex) {
    const TKeyFieldItem& key = index.KeyFields.Items(inIndex);
    if (key.Hidden || !SameName(key.FieldName, names[static_cast<size_t>(inIndex)])) break;
    const bool text = key.DataType == ftString;
    if (text && key.CaseInsensitive != caseInsensitive) break;
    const TInternalFieldItem* item = layout.FindField(key.FieldName);
    if (item == nullptr) RaiseDatabaseError(10116, Context, key.FieldName);
    TSearchFieldItem& search = fields.Add();
    search.Assign(*item);
    search.SetInIndex(1);
    search.SetKeyFlag(key.Descending ? 1 : 0);
    if (text && partial) {
      ++inIndex;
      break;
    }
  }
  for (int i = inIndex; i < count; ++i) {
    const std::string& name = names[static_cast<size_t>(i)];
    const TInternalFieldItem* item = layout.FindField(name);
    if (item == nullptr) RaiseDatabaseError(10116, Context, name);
    TSearchFieldItem& search = fields.Add();
    search.Assign(*item);
    search.SetInIndex(0);
    search.SetKeyFlag(0);
    // A searched field the index cannot narrow is left open in the search key.
    for (int k = 0; k < index.KeyFields.Count(); ++k) {
      const TKeyFieldItem& key = index.KeyFields.Items(k);
      if (!key.Hidden && SameName(key.FieldName, name)) {
        searchCopy[key.NullFlagOffset] = dsbuf::NullFlagBelow;
        SetTrailerKeyState(searchCopy, dsbuf::KeyStateBelow);
      }
    }
  }
  // Key fields after a field that is no longer narrowed are open too.
  for (int k = inIndex; k < index.KeyFields.Count(); ++k) {
    const TKeyFieldItem& key = index.KeyFields.Items(k);
    if (key.Hidden) continue;
    searchCopy[key.NullFlagOffset] = dsbuf::NullFlagBelow;
    SetTrailerKeyState(searchCopy, dsbuf::KeyStateBelow);
  }
}

bool TVorDataSet::LocateScan(TIndexItem& index, const uint8_t* keyValues,
                             const TSearchFields& fields, TLocateOptions options,
                             uint8_t* resultBuffer) {
  const bool partial = (options & loPartialKey) != 0;
  const bool caseInsensitive = (options & loCaseInsensitive) != 0;
  TIndexItem* current = CurrentIndexItem();
  // The range is kept in the current index's keys; another index's order says nothing about
  // it, so each record is then checked by its own key.
  const bool rangeInOrder = FRangeActive && &index == current;
  const bool rangeByRecord = FRangeActive && !rangeInOrder && current != nullptr;
  std::vector<uint8_t> scratch(static_cast<size_t>(FRecBufSize), 0);
  std::vector<uint8_t> key(static_cast<size_t>(dsbuf::RangeKeyBufSize), 0);
  for (;;) {
    if (FRangeActive && !FRangeValid) return false;
    if (rangeInOrder && index.CompareWithCurrentKey(&FRangeMarkers[1], FRangeKeyBuf[1]) < 0) {
      return false;
    }
    const uint32_t address = index.GetRecordAddress();
    ReadRecordInto(address, scratch.data());
    int field = -1;
    const int c =
        InternalCompareRecords(scratch.data(), keyValues, field, partial, caseInsensitive, fields);
    if (c == 0) {
      bool visible = true;
      if (rangeByRecord) {
        current->BuildKeyToBuffer(key, RecordSpan(scratch.data()), nullptr);
        visible = InRange(key, 0) && InRange(key, 1);
      }
      // A record the filter hides is never the answer, though a later one may be.
      if (visible && FilterActive()) visible = FFilterMgr->IsInFilter(address);
      if (visible) {
        std::memcpy(resultBuffer, scratch.data(), static_cast<size_t>(TableRecordSize()));
        SetRecordTrailer(resultBuffer, static_cast<int32_t>(index.GetRecNo()), address);
        return true;
      }
    } else if (field >= 0 && fields.Items(field).InIndex() != 0 && c > 0 &&
               !(partial && fields.Items(field).DataType() == ftString)) {
      // Beyond the searched value on a field the index orders exactly as the comparison
      // does (both have values): no later record can match. A partial string only places
      // the start: the locale orders whole values, not their first letters.
      const TSearchFieldItem& item = fields.Items(field);
      if (scratch[item.NullFlagOffset()] != record::NullFlagNull &&
          keyValues[item.NullFlagOffset()] != record::NullFlagNull) {
        return false;
      }
    }
    if (!index.Next()) return false;
  }
}

bool TVorDataSet::DoLocate(const std::string& indexName, uint8_t* keyBuffer, bool goToRecord,
                           bool useNamedIndex, TLocateOptions options,
                           const std::vector<std::string>& fieldNames, uint8_t* resultBuffer) {
  constexpr const char* Context = "TVorDataSet.DoLocate";
  CheckDataSetOpen();
  const std::string name = useNamedIndex ? indexName : FCurrentIndexName;
  TIndexItem* found = FIndexMgr->FindIndex(name);
  if (found == nullptr) RaiseDatabaseErrorFmt(9997, Context, "Index %s", this, {name});
  TIndexItem& index = *found;
  MarkUnsetKeyFields(keyBuffer, name, fieldNames, false);
  const std::vector<uint8_t> keyValues(keyBuffer, keyBuffer + FRecBufSize);
  std::vector<uint8_t> search = keyValues;
  TAccessScope scope(*this, false);
  std::vector<std::string> names = fieldNames;
  TSearchFields fields;
  BuildSearchFields(index, names, options, fields, search.data());

  bool match = false;
  if (InternalSearchOnly(search.data(), fmAtOrAbove, name) == 0 && (!FRangeActive || FRangeValid)) {
    bool start = true;
    if (FRangeActive && &index == CurrentIndexItem() &&
        index.CompareWithCurrentKey(&FRangeMarkers[0], FRangeKeyBuf[0]) > 0) {
      // Below the range: the scan starts at its first record (the cursor only).
      index.SetSearchKeyFromKeyBuf(FRangeKeyBuf[0], &FRangeMarkers[0]);
      start = index.Find(fmAtOrAbove) == 0;
    }
    match = start && LocateScan(index, keyValues.data(), fields, options, resultBuffer);
  }
  bool result = match;
  if (goToRecord && match) {
    SetRecBuf(resultBuffer);
    result = FindKeyInRange(fmExact, name);
  }
  scope.End();
  return result;
}

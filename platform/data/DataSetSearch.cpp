// Bookmarks, and finding records by field values (Locate, Lookup) for datasets that do not
// search better themselves.
#include <cmath>

#include "platform/Collation.h"
#include "platform/Format.h"
#include "platform/data/DataSet.h"
#include "platform/data/DbConsts.h"
#include "platform/data/FieldData.h"

using namespace dbconsts;

namespace {

bool IsTextType(TFieldType type) {
  return type == ftString || type == ftFixedChar || type == ftWideString || type == ftMemo ||
         type == ftFmtMemo;
}

bool IsIntegerType(TFieldType type) {
  return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc ||
         type == ftLargeint;
}

bool IsDateTimeType(TFieldType type) {
  return type == ftDate || type == ftTime || type == ftDateTime;
}

// Date-times are kept to the millisecond, so they are compared that way.
double Milliseconds(TDateTime value) {
  return std::nearbyint(value * fielddata::MSecsPerDay);
}

// With loPartialKey the field text is cut to the key's length, so "Smithson" matches "Smith", and
// a key longer than the text never matches. Case-insensitive matching collates both strings with
// case ignored; otherwise bytes must be equal.
bool SameText(std::string a, const std::string& b, TLocateOptions options) {
  if (options & loPartialKey) {
    if (b.size() > a.size()) return false;
    a.resize(b.size());
  }
  if (options & loCaseInsensitive) {
    return platform::CollateAnsi(a.data(), static_cast<int>(a.size()), b.data(),
                                 static_cast<int>(b.size()), true) == 0;
  }
  return a == b;
}

}  // namespace

// Returns an empty bookmark outside browse, edit and insert, on an empty dataset, when bookmarks
// have no size, or when the active buffer is not on a real record.
TBookmark TDataSet::GetBookmark() {
  TBookmark bookmark;
  if ((FState == dsBrowse || FState == dsEdit || FState == dsInsert) && FRecordCount > 0 &&
      FBookmarkSize > 0 && GetBookmarkFlag(ActiveBuffer()) == bfCurrent) {
    bookmark.resize(static_cast<size_t>(FBookmarkSize));
    GetBookmarkData(ActiveBuffer(), bookmark.data());
  }
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  // An empty bookmark is ignored without even leaving the current record.
  if (bookmark.empty()) return;
  CheckBrowseMode();
  // A bookmark of another kind of dataset must not be read as one of ours.
  if (static_cast<int>(bookmark.size()) != FBookmarkSize) DatabaseError(SRecordNotFound);
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark& /*bookmark*/) {
  return false;
}

// Byte-by-byte comparison using vector ordering. For example, {1,2} < {1,3}, and a prefix sorts
// before a longer bookmark.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a < b) return -1;
  return a == b ? 0 : 1;
}

bool TDataSet::Locate(const std::string& keyFields, const Variant& keyValues,
                      TLocateOptions options) {
  CheckBrowseMode();
  DoBeforeScroll();
  // BeforeScroll always fires; AfterScroll fires only when a record was found and moved to.
  const bool found = LocateRecord(keyFields, keyValues, options, true, "", nullptr);
  if (found) DoAfterScroll();
  return found;
}

Variant TDataSet::Lookup(const std::string& keyFields, const Variant& keyValues,
                         const std::string& resultFields) {
  Variant result = Variant::Null();
  // Lookup never moves and uses no options, so the match is exact and case-sensitive. The result
  // stays Null when no record matches.
  LocateRecord(keyFields, keyValues, 0, false, resultFields, &result);
  return result;
}

bool TDataSet::LocateRecord(const std::string& keyFields, const Variant& keyValues,
                            TLocateOptions options, bool moveTo, const std::string& resultFields,
                            Variant* results) {
  CheckBrowseMode();
  std::vector<TField*> fields;
  GetFieldList(fields, keyFields);
  if (fields.empty()) DatabaseError(Format(SFieldNotFound, {keyFields}));
  // Several key fields need an array with one value per field. A single field also accepts a plain
  // value.
  if (fields.size() > 1 && keyValues.ArrayCount() != static_cast<int>(fields.size()))
    DatabaseError(
        Format(SKeyValueCount, {keyValues.ArrayCount(), static_cast<int>(fields.size())}));
  std::vector<TField*> resultList;
  if (results != nullptr) GetFieldList(resultList, resultFields);

  // The position is saved before the ring is reused for scanning, so it can be rebuilt afterwards.
  const TBookmark saved = GetBookmark();
  const int savedActive = FActiveRecord;
  const bool savedBof = FBOF;
  const bool savedEof = FEOF;
  DisableControls();
  bool found = false;
  try {
    // The ring serves as the scanning window; it is built again afterwards.
    ClearBuffers();
    InternalFirst();
    while (GetNextRecord()) {
      // The record just read becomes the active one, so the fields read their values from it.
      FActiveRecord = FRecordCount - 1;
      if (MatchesValues(fields, keyValues, options)) {
        found = true;
        break;
      }
    }
    if (found && results != nullptr) {
      // A single result field gives its value directly; any other count gives an array of values
      // in field order.
      if (resultList.size() == 1) {
        *results = resultList[0]->AsVariant();
      } else {
        std::vector<Variant> values;
        for (TField* field : resultList) values.push_back(field->AsVariant());
        *results = Variant::Array(std::move(values));
      }
    }
    if (found && moveTo) {
      Resync(rmExact | rmCenter);
    } else {
      // A Lookup, or a Locate that found nothing, goes back to where it was.
      RestorePosition(saved, savedActive, savedBof, savedEof);
    }
  } catch (...) {
    try {
      RestorePosition(saved, savedActive, savedBof, savedEof);
    } catch (...) {
      // The search's own failure is the one to report.
    }
    EnableControls();
    throw;
  }
  EnableControls();
  return found;
}

// Returns to the bookmarked record with the old active slot and BOF/EOF flags. Without a bookmark,
// or when going to it raises EDatabaseError, it starts from the first record instead: BOF is set,
// and EOF is set only if nothing was read. Other exceptions propagate.
void TDataSet::RestorePosition(const TBookmark& bookmark, int activeRecord, bool bof, bool eof) {
  ClearBuffers();
  if (!bookmark.empty()) {
    try {
      InternalGotoBookmark(bookmark.data());
      FActiveRecord = activeRecord;
      Resync(0);
      FBOF = bof;
      FEOF = eof;
      return;
    } catch (const EDatabaseError&) {
      // The record is gone (someone else deleted it): start again from the first one
      // rather than show an empty dataset.
      ClearBuffers();
    }
  }
  InternalFirst();
  GetNextRecords();
  FBOF = true;
  FEOF = FRecordCount == 0;
  DataEvent(deDataSetChange);
}

bool TDataSet::MatchesValues(const std::vector<TField*>& fields, const Variant& values,
                             TLocateOptions options) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    const Variant& value =
        fields.size() == 1 && !values.IsArray() ? values : values[static_cast<int>(i)];
    const TField* field = fields[i];
    // Null matches only null: both null counts as a match, and only one null is a mismatch.
    if (value.IsNull() || field->IsNull()) {
      if (value.IsNull() != field->IsNull()) return false;
      continue;
    }
    const TFieldType type = field->DataType();
    if (IsTextType(type)) {
      if (!SameText(field->AsString(), value.AsString(), options)) return false;
    } else if (type == ftBoolean) {
      if (field->AsBoolean() != value.AsBoolean()) return false;
    } else if (IsDateTimeType(type)) {
      // For example, 0.5 and 0.5000000001 days round to the same millisecond and therefore match.
      if (Milliseconds(field->AsDateTime()) != Milliseconds(value.AsDateTime())) return false;
    } else if (IsIntegerType(type)) {
      const double wanted = value.AsFloat();
      // A fractional key such as 2.5 never matches an integer field, even though converting it
      // with AsInteger alone might.
      if (wanted != std::nearbyint(wanted) || field->AsInteger() != value.AsInteger()) return false;
    } else if (IsBlobType(type)) {
      // Blob contents are compared byte for byte; the locate options are ignored for them.
      if (field->AsString() != value.AsString()) return false;
    } else if (field->AsFloat() != value.AsFloat()) {
      return false;
    }
  }
  return true;
}

/*
 * Gives each field type's native size and converts date-times to and from the native date, time
 * and date-time forms. Each conversion goes through a timestamp of day number and milliseconds of
 * day.
 */
#include "platform/data/FieldData.h"

#include <cmath>
#include <cstring>

#include "platform/Convert.h"
#include "platform/Exception.h"

namespace fielddata {

namespace {

// Day number of 31 December 9999.
constexpr int32_t MaxDate = 3652059;
// Bytes of a BCD native value.
constexpr int BcdSize = 34;

}  // namespace

int DataSize(TFieldType type, int size) {
  switch (type) {
    case ftString:
    case ftFixedChar:
      // Size characters plus the terminating zero, so a field of Size 20 takes 21 bytes.
      return size + 1;
    case ftWideString:
      // Two bytes per character including the terminator, so Size 20 takes 42 bytes.
      return (size + 1) * 2;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
      return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
      return 8;
    case ftBCD:
      return BcdSize;
    case ftBytes:
      return size;
    case ftVarBytes:
      return size + 2;
    default:
      return 0;
  }
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  if (!std::isfinite(value) || value < MinDateTime || value >= MaxDateTime)
    throw EConvertError("'" + FloatToStr(value) + "' is not a valid timestamp");
  const double day = std::trunc(value);
  // The absolute fraction is taken, so a negative date-time still gets a positive time of day. For
  // example, -1.25 gives day -1 and 0.25 × 86400000 = 21600000 ms.
  auto time = static_cast<int32_t>(std::llround(std::fabs(value - day) * MSecsPerDay));
  auto date = static_cast<int32_t>(day) + DateDelta;
  if (time >= MSecsPerDay) {
    // A fraction that rounds to a whole day is midnight of the following day.
    time = 0;
    ++date;
  }
  return TTimeStamp{time, date};
}

TDateTime TimeStampToDateTime(TTimeStamp stamp) {
  const double day = static_cast<double>(stamp.Date) - DateDelta;
  const double time = static_cast<double>(stamp.Time) / MSecsPerDay;
  // For days before 0 the time is subtracted, undoing the fabs above: day -1 with 21600000 ms
  // gives -1.25 again.
  return day >= 0 ? day + time : day - time;
}

double TimeStampToMSecs(TTimeStamp stamp) {
  return static_cast<double>(stamp.Date) * MSecsPerDay + stamp.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  // An out-of-range count yields the zero timestamp. Its Date of 0 then fails NativeToDateTime's
  // check, so the value reads as 0.
  if (!std::isfinite(msecs) || msecs < 0 ||
      msecs >= (static_cast<double>(MaxDate) + 1) * MSecsPerDay)
    return TTimeStamp{};
  const double date = std::floor(msecs / MSecsPerDay);
  return TTimeStamp{static_cast<int32_t>(msecs - date * MSecsPerDay), static_cast<int32_t>(date)};
}

void DateTimeToNative(TFieldType type, TDateTime value, void* buffer) {
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  switch (type) {
    case ftDate:
      std::memcpy(buffer, &stamp.Date, sizeof stamp.Date);
      break;
    case ftTime:
      std::memcpy(buffer, &stamp.Time, sizeof stamp.Time);
      break;
    default: {
      const double msecs = TimeStampToMSecs(stamp);
      std::memcpy(buffer, &msecs, sizeof msecs);
    }
  }
}

TDateTime NativeToDateTime(TFieldType type, const void* buffer) {
  TTimeStamp stamp;
  switch (type) {
    case ftDate:
      std::memcpy(&stamp.Date, buffer, sizeof stamp.Date);
      break;
    case ftTime:
      std::memcpy(&stamp.Time, buffer, sizeof stamp.Time);
      // A bare time is placed on day DateDelta, so it converts to a pure fraction of day 0.
      stamp.Date = DateDelta;
      break;
    default: {
      double msecs = 0;
      std::memcpy(&msecs, buffer, sizeof msecs);
      stamp = MSecsToTimeStamp(msecs);
    }
  }
  if (stamp.Date < 1 || stamp.Date > MaxDate || stamp.Time < 0 || stamp.Time >= MSecsPerDay)
    return 0;
  return TimeStampToDateTime(stamp);
}

}  // namespace fielddata

// The native forms in which field values travel between field objects and datasets
// (TDataSet::GetFieldData / SetFieldData), and their sizes:
//
//   string, fixed char     Size + 1 bytes, the text zero-terminated (8-bit, Windows-1250)
//   small integer, word    2 bytes (signed / unsigned)
//   integer, auto-inc      4 bytes, signed
//   large integer          8 bytes, signed
//   boolean                2 bytes, 0 false, anything else true (written as 0xFFFF)
//   float, currency        8 bytes, double
//   date                   4 bytes, signed day number: 1 is 1 January of year 1
//   time                   4 bytes, signed milliseconds since midnight
//   date-time              8 bytes, double milliseconds since 1 January of year 1, 00:00
//   blob kinds             0 bytes: read and written through blob streams
//
// All little-endian as the machine is; copy with memcpy, never cast a buffer.
#pragma once

#include <cstdint>

#include "platform/DateTime.h"
#include "platform/data/FieldType.h"

namespace fielddata {

constexpr int32_t MSecsPerDay = 86400000;
// Day number of 30 December 1899, the date-time 0.
constexpr int32_t DateDelta = 693594;
// The date-times of 1 January 0001 and 31 December 9999 00:00, the range the native forms
// can hold.
constexpr double MinDateTime = -693593.0;
constexpr double MaxDateTime = 2958466.0;

// Bytes of a field's native value; 0 for the blob kinds and for types without a native form.
int DataSize(TFieldType type, int size);

struct TTimeStamp {
  int32_t Time = 0;  // milliseconds since midnight
  int32_t Date = 0;  // day number, 1 = 1 January 0001
};

// EConvertError for a value outside MinDateTime..MaxDateTime or not finite.
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(TTimeStamp stamp);
double TimeStampToMSecs(TTimeStamp stamp);
TTimeStamp MSecsToTimeStamp(double msecs);

// Writes a date-time in the native form of ftDate, ftTime or ftDateTime (4, 4 or 8 bytes):
// a date keeps only the day, a time only the time of day. EConvertError out of range.
void DateTimeToNative(TFieldType type, TDateTime value, void* buffer);
// Reads it back; a native value that is out of range reads as 0.
TDateTime NativeToDateTime(TFieldType type, const void* buffer);

}  // namespace fielddata

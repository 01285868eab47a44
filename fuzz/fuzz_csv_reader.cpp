// CSV text for the vordb import from the fuzzer. Beyond "no crash": the reader always moves
// forward, reports places inside the text, and every record it reads, written again as CSV,
// reads back to the same fields (nulls and empty texts kept apart).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/vordb/Csv.h"

using namespace vordb_tool;

namespace {

void Finding(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TCsvReader reader(text);
  TCsvRecord record;
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  try {
    while (true) {
      const size_t before = reader.Position();
      if (!reader.Next(record)) break;
      if (reader.Position() <= before) Finding("no progress");
      if (record.Line < 1 || record.Line > lines || record.Fields.empty())
        Finding("bad record place");
      const std::string written = CsvLine(record.Fields);
      TCsvReader again(written);
      TCsvRecord copy;
      if (!again.Next(copy) || copy.Fields != record.Fields)
        Finding("written record reads back differently");
      if (again.Next(copy)) Finding("written record reads back as two");
    }
  } catch (const ECsvError& e) {
    if (e.Line < 1 || e.Line > lines) Finding("error line outside the text");
  }
  return 0;
}

// import, export and dump: records between a table and external text.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/CodePage.h"
#include "platform/data/Field.h"
#include "tools/vordb/Commands.h"
#include "tools/vordb/Csv.h"
#include "tools/vordb/FieldText.h"

namespace vordb_tool {

namespace {

// The file is checked as a regular file first, so a missing path or a directory gives "no such
// file" with ExitCannotStart. The bytes are read in binary mode so CR and LF reach the CSV reader
// unchanged.
std::string ReadWholeFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    throw EToolError(ExitCannotStart, path + ": no such file");
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EToolError(ExitCannotStart, path + ": cannot be read");
  return text;
}

// The primary index of an open table, "" when it has none.
std::string PrimaryIndexName(TVorTable& table) {
  // Update is called before the definitions are scanned. The first primary index that has a
  // non-empty name wins.
  TIndexDefs& indexes = table.IndexDefs();
  indexes.Update();
  for (int i = 0; i < indexes.Count(); ++i) {
    if ((indexes[i].Options() & ixPrimary) && !indexes[i].Name().empty()) return indexes[i].Name();
  }
  return "";
}

// All fields are taken in the table's field order; export and dump use this one list for both the
// header and the rows, so the columns line up.
std::vector<TField*> DataFields(TVorTable& table) {
  std::vector<TField*> fields;
  for (int i = 0; i < table.FieldCount(); ++i) fields.push_back(table.Fields()[i]);
  return fields;
}

std::string DumpText(const std::optional<std::string>& value) {
  if (!value) return {};
  std::string out;
  for (char c : *value) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// The arguments are the database file, the table and the CSV path. The CSV is read before the
// database is opened, so a missing file fails without touching the database. The header maps each
// CSV column to a table field; the fields need not be in table order.
int ImportCommand(const TArgs& args, const TToolOptions& options, TToolOutput& output) {
  const std::string& csvPath = args.at(2);
  const std::string text = ReadWholeFile(csvPath);
  auto db = OpenDatabase(args.at(0), options, false);
  auto table = OpenTable(*db, args.at(1), false);
  TCsvReader reader(text);
  TCsvRecord record;
  std::vector<TField*> columns;
  try {
    // An empty text has no records, so it has no header.
    if (!reader.Next(record)) throw EToolError(ExitFailed, csvPath + ": no header line");
    for (size_t c = 0; c < record.Fields.size(); ++c) {
      const auto& name = record.Fields[c];
      const std::string where = "line 1, column " + std::to_string(c + 1) + ": ";
      // An unquoted empty header field is null, which can't name a field.
      if (!name) throw EToolError(ExitFailed, csvPath + ": " + where + "empty field name");
      std::string engineName;
      size_t bad = 0;
      // Field names are converted to Windows-1250 before lookup, because FindField compares engine
      // text.
      if (!platform::TryUtf8ToCp1250(*name, engineName, bad)) {
        throw EToolError(ExitFailed,
                         csvPath + ": " + where + "a character that Windows-1250 lacks");
      }
      TField* field = table->FindField(engineName);
      if (field == nullptr)
        throw EToolError(ExitFailed,
                         csvPath + ": " + where + "no field " + *name + " in the table");
      // This linear search rejects a field named in two columns.
      for (TField* other : columns) {
        if (other == field)
          throw EToolError(ExitFailed, csvPath + ": " + where + "field " + *name + " named twice");
      }
      columns.push_back(field);
    }
  } catch (const ECsvError& e) {
    throw EToolError(ExitFailed, csvPath + ": " + e.what());
  }

  // One transaction: a bad line leaves the table as it was.
  db->StartTransaction();
  long long count = 0;
  try {
    TProgress progress(output, "import");
    while (true) {
      try {
        if (!reader.Next(record)) break;
      } catch (const ECsvError& e) {
        throw EToolError(ExitFailed, csvPath + ": " + e.what());
      }
      const std::string line = "line " + std::to_string(record.Line);
      // A blank line reads as one null field and is skipped when the header has several columns.
      // With a one-column header, a blank line instead appends a record whose field is null.
      if (record.Fields.size() == 1 && !record.Fields[0] && columns.size() > 1) continue;
      if (record.Fields.size() != columns.size()) {
        throw EToolError(ExitFailed,
                         csvPath + ": " + line + ": " + std::to_string(record.Fields.size()) +
                             " fields, the header names " + std::to_string(columns.size()));
      }
      // Append puts the table into insert state. Each column is then converted from its text, or
      // cleared when the CSV field is null.
      table->Append();
      for (size_t c = 0; c < columns.size(); ++c) {
        try {
          if (record.Fields[c]) {
            TextToField(*columns[c], *record.Fields[c]);
          } else {
            columns[c]->Clear();
          }
        } catch (const std::exception& e) {
          throw EToolError(ExitFailed, csvPath + ": " + line + ", column " + std::to_string(c + 1) +
                                           " (" + ToUtf8(columns[c]->FieldName()) +
                                           "): " + ErrorText(e));
        }
      }
      try {
        table->Post();
      } catch (const std::exception& e) {
        throw EToolError(ExitFailed, csvPath + ": " + line + ": " + ErrorText(e));
      }
      ++count;
      // Progress is measured in bytes consumed out of the whole text.
      progress.Report(static_cast<long long>(reader.Position()),
                      static_cast<long long>(text.size()));
    }
    db->Commit();
  } catch (...) {
    try {
      if (table->State() == dsInsert || table->State() == dsEdit) table->Cancel();
    } catch (...) {
    }
    db->Rollback();
    throw;
  }
  // The count is printed only after a successful commit.
  std::fprintf(output.Out, "%lld records imported\n", count);
  return ExitOk;
}

// Records are written in primary-index order when the table has a primary index. Output goes to
// the file named by the third argument, or to output.Out when that argument is missing or "-".
int ExportCommand(const TArgs& args, const TToolOptions& options, TToolOutput& output) {
  auto db = OpenDatabase(args.at(0), options, true);
  auto table = OpenTable(*db, args.at(1), true);
  const std::string primary = PrimaryIndexName(*table);
  if (!primary.empty()) table->SetIndexName(primary);
  std::ofstream file;
  const bool toFile = args.size() > 2 && args[2] != "-";
  if (toFile) {
    // Binary mode with truncation writes CsvLine's CRLF endings unchanged over any earlier
    // content.
    file.open(args[2], std::ios::binary | std::ios::trunc);
    if (!file) throw EToolError(ExitCannotStart, args[2] + ": cannot be written");
  }
  auto write = [&](const std::string& s) {
    if (toFile) {
      file << s;
    } else {
      std::fwrite(s.data(), 1, s.size(), output.Out);
    }
  };
  const std::vector<TField*> fields = DataFields(*table);
  std::vector<std::optional<std::string>> values;
  // The header row holds the field names converted to UTF-8; FieldToText supplies the values that
  // follow.
  for (TField* f : fields) values.emplace_back(ToUtf8(f->FieldName()));
  write(CsvLine(values));
  TProgress progress(output, "export");
  // RecordCount is only the total given to the progress reports.
  const long long total = table->RecordCount();
  long long count = 0;
  for (table->First(); !table->Eof(); table->Next()) {
    values.clear();
    for (TField* f : fields) values.push_back(FieldToText(*f));
    write(CsvLine(values));
    progress.Report(++count, total);
  }
  // Closing and then testing the stream turns a failed write into ExitFailed.
  if (toFile) {
    file.close();
    if (!file) throw EToolError(ExitFailed, args[2] + ": writing failed");
  }
  return ExitOk;
}

// Writes a tab-separated header and rows. The index is --index when given, otherwise the primary
// index. --range limits the rows between two key values and needs an index; --filter sets a filter
// text on the table.
int DumpCommand(const TArgs& args, const TToolOptions& options, TToolOutput& output) {
  auto db = OpenDatabase(args.at(0), options, true);
  auto table = OpenTable(*db, args.at(1), true);
  try {
    const std::string index = options.Index.empty() ? PrimaryIndexName(*table)
                                                    : ToEngineText(options.Index, "the index name");
    if (!index.empty()) table->SetIndexName(index);
    if (options.HasRange) {
      if (index.empty()) throw EToolError(ExitCannotStart, "--range needs an index (--index)");
      // Each bound is a single value, converted to engine text like the other options.
      table->SetRange({Variant(ToEngineText(options.RangeLow, "the range"))},
                      {Variant(ToEngineText(options.RangeHigh, "the range"))});
    }
    if (options.HasFilter) {
      table->SetFilter(ToEngineText(options.Filter, "the filter"));
      table->SetFiltered(true);
    }
  } catch (const EToolError&) {
    throw;
  } catch (const std::exception& e) {
    throw EToolError(ExitCannotStart, ErrorText(e));
  }
  const std::vector<TField*> fields = DataFields(*table);
  long long count = 0;
  // With --count, no header or rows are printed, only the number of records that the range and
  // filter leave.
  if (!options.Count) {
    std::string header;
    for (TField* f : fields) header += (header.empty() ? "" : "\t") + ToUtf8(f->FieldName());
    std::fprintf(output.Out, "%s\n", header.c_str());
  }
  for (table->First(); !table->Eof(); table->Next()) {
    ++count;
    if (options.Count) continue;
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) line += '\t';
      line += DumpText(FieldToText(*fields[i]));
    }
    std::fprintf(output.Out, "%s\n", line.c_str());
  }
  if (options.Count) std::fprintf(output.Out, "%lld\n", count);
  return ExitOk;
}

}  // namespace vordb_tool

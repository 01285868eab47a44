/*
 * Implements the tool's commands that create a database, report on its storage and tables, list
 * tables, print one table's schema and create a table from a declaration. Each command finds the
 * database path as its first argument and writes its report to output.Out. Failure is signalled by
 * throwing EToolError with an exit code; engine exceptions are rewrapped as ExitFailed with the
 * path or table name in front. The schema printer and the table creator share the TTableDecl form:
 * one builds and formats it, the other parses it.
 */
#include "tools/vordb/Commands.h"

#include <filesystem>

#include "engine/tables/TableDef.h"
#include "platform/DateTime.h"
#include "platform/StringList.h"
#include "platform/data/FieldDefs.h"
#include "tools/vordb/StorageWalk.h"
#include "tools/vordb/TableDecl.h"

namespace vordb_tool {

namespace {

// The field names of an index definition ("A;B").
std::vector<std::string> SplitFieldList(const std::string& fields) {
  // Splits at every ';'. For "A;B", start 0 gives "A" and start 2 gives "B", then start 4 passes
  // the size 3 and the loop ends. Because the test is <=, an empty list gives one empty name and a
  // trailing ';' gives an empty last name.
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= fields.size()) {
    size_t end = fields.find(';', start);
    if (end == std::string::npos) end = fields.size();
    names.push_back(ToUtf8(fields.substr(start, end - start)));
    start = end + 1;
  }
  return names;
}

}  // namespace

// Refuses to overwrite without --force and refuses an encrypted level without a key, before any
// engine call is made.
int CreateCommand(const TArgs& args, const TToolOptions& options, TToolOutput& output) {
  const std::string& path = args.at(0);
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && !options.Force) {
    throw EToolError(ExitCannotStart, path + ": the file exists (--force replaces it)");
  }
  if (options.Level >= 1 && options.Key.empty()) {
    throw EToolError(ExitCannotStart, "an encrypted database needs --key");
  }
  TVorDataBase creator;
  try {
    creator.SetDataBaseName(ToEngineText(path, "the file name"));
    // Level 1 encrypts the file; level 2 and above also turn on security.
    creator.SetEncrypted(options.Level >= 1);
    creator.SetSecurityEnabled(options.Level >= 2);
    creator.SetMasterKey(options.Key);
    creator.CreateDatabase();
  } catch (const EToolError&) {
    // An EToolError keeps its own exit code; only other exceptions are wrapped as ExitFailed.
    throw;
  } catch (const std::exception& e) {
    throw EToolError(ExitFailed, path + ": " + ErrorText(e));
  }
  std::fprintf(output.Out, "created %s (security level %d)\n", path.c_str(), options.Level);
  return ExitOk;
}

int InfoCommand(const TArgs& args, const TToolOptions& options, TToolOutput& output) {
  const std::string& path = args.at(0);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    throw EToolError(ExitCannotStart, path + ": no such database file");
  }
  // The storage facts are read from the file directly, before any connection is opened.
  const TStorageFacts f = WalkStorage(path);
  FILE* out = output.Out;
  const TDatabaseInfo& r = f.Record;
  std::fprintf(out, "database name      %s\n", ToUtf8(r.DatabaseName()).c_str());
  std::fprintf(out, "version            %s\n", ToUtf8(r.Version()).c_str());
  std::fprintf(out, "created            %s by %s on %s\n", DateTimeToStr(r.CreationDate()).c_str(),
               ToUtf8(r.CreatedBy()).c_str(), ToUtf8(r.CreatedOnOS()).c_str());
  std::fprintf(out, "sort order         %s\n",
               (r.DefaultSortOrder() & 0xFF) == 1 ? "ASCII" : "ANSI");
  std::fprintf(out, "security level     %u\n", r.SecurityLevel());
  std::fprintf(out, "checksum           %s\n", f.ChecksumOk ? "ok" : "WRONG");
  std::fprintf(out, "file size          %lld bytes (%lld pages)\n",
               static_cast<long long>(f.FileSize),
               static_cast<long long>(f.FileSize / dbfile::DefaultPageSize));
  std::fprintf(out, "first map page     %u\n", f.FirstMapPage);
  std::fprintf(out, "map pages          %u\n", f.MapPageCount);
  std::fprintf(out, "first free map     %u\n", f.FirstFreeMapPage);
  std::fprintf(out, "user header empty  %u\n", f.UserHeaderFirstEmpty);
  std::fprintf(out, "system hdr empty   %u\n", f.SystemHeaderFirstEmpty);
  std::fprintf(out, "index first empty  %u\n", f.IndexFirstEmpty);
  std::fprintf(out, "free pages         %u\n\n%-8s %-8s %s\n", f.FreePages, "owner", "usage",
               "pages");
  // One row per owner and usage pair, in the map's key order.
  for (const auto& [key, count] : f.OwnedPages) {
    std::fprintf(out, "%-8u %-8s %u\n", key.first, UsageName(key.second), count);
  }
  // The record counts need a connection; if the open fails here, the exception is thrown after the
  // storage part has already been printed.
  auto db = OpenDatabase(path, options, true);
  TStringList names;
  db->GetTableNames(names, false);
  std::fprintf(out, "\n%-40s %s\n", "table", "records");
  for (int i = 0; i < names.Count(); ++i) {
    const std::string name = ToUtf8(names[i]);
    auto table = OpenTable(*db, name, true);
    std::fprintf(out, "%-40s %d\n", name.c_str(), table->RecordCount());
  }
  return ExitOk;
}

int TablesCommand(const TArgs& args, const TToolOptions& options, TToolOutput& output) {
  auto db = OpenDatabase(args.at(0), options, true);
  TStringList names;
  db->GetTableNames(names, false);
  for (int i = 0; i < names.Count(); ++i)
    std::fprintf(output.Out, "%s\n", ToUtf8(names[i]).c_str());
  return ExitOk;
}

// Prints the fields and indexes of one table and builds a TTableDecl from them in the same pass,
// then prints that last in declaration form.
int SchemaCommand(const TArgs& args, const TToolOptions& options, TToolOutput& output) {
  auto db = OpenDatabase(args.at(0), options, true);
  auto table = OpenTable(*db, args.at(1), true);
  FILE* out = output.Out;
  TTableDecl decl;
  decl.Name = ToUtf8(table->TableName());
  std::fprintf(out, "%-24s %-10s %-5s %s\n", "field", "type", "size", "required");
  TFieldDefs& fields = table->FieldDefs();
  for (int i = 0; i < fields.Count(); ++i) {
    const TFieldDef& f = fields[i];
    // The size is kept only for string fields; other types get 0, which prints as an empty size
    // column.
    TFieldDecl field{ToUtf8(f.Name()), f.DataType(), f.DataType() == ftString ? f.Size() : 0,
                     f.Required()};
    const std::string size = field.Size > 0 ? std::to_string(field.Size) : "";
    std::fprintf(out, "%-24s %-10s %-5s %s\n", field.Name.c_str(),
                 KeywordOfFieldType(field.Type).c_str(), size.c_str(), field.Required ? "yes" : "");
    decl.Fields.push_back(std::move(field));
  }
  TIndexDefs& indexes = table->IndexDefs();
  indexes.Update();
  if (indexes.Count() > 0) std::fprintf(out, "\n%-24s %-30s %s\n", "index", "fields", "options");
  for (int i = 0; i < indexes.Count(); ++i) {
    const TIndexDef& x = indexes[i];
    TIndexDecl index{ToUtf8(x.Name()), SplitFieldList(x.Fields()), x.Options()};
    std::string list;
    for (const std::string& f : index.Fields) list += (list.empty() ? "" : ", ") + f;
    const std::string opts = IndexOptionsText(index.Options);
    std::fprintf(out, "%-24s %-30s %s\n", index.Name.empty() ? "(unnamed)" : index.Name.c_str(),
                 list.c_str(), opts.empty() ? "" : opts.c_str() + 1);
    // An unnamed index cannot be declared.
    if (!index.Name.empty()) decl.Indexes.push_back(std::move(index));
  }
  std::fprintf(out, "\ndeclaration: %s\n", FormatTableDecl(decl).c_str());
  return ExitOk;
}

// Parses the declaration before opening the database, so a malformed declaration fails with
// ExitCannotStart without touching the file. The database is then opened with false as its last
// argument, unlike the read-only commands' true.
int CreateTableCommand(const TArgs& args, const TToolOptions& options, TToolOutput& output) {
  TTableDecl decl;
  try {
    decl = ParseTableDecl(args.at(1));
  } catch (const EDeclarationError& e) {
    throw EToolError(ExitCannotStart, std::string("declaration: ") + e.what());
  }
  auto db = OpenDatabase(args.at(0), options, false);
  const std::string name = ToEngineText(decl.Name, "the table name");
  // An existing table is refused rather than replaced.
  if (db->TableExists(name, false)) throw EToolError(ExitFailed, "table " + decl.Name + " exists");
  TVorTable table;
  table.SetDataBase(db.get());
  table.SetTableName(name);
  try {
    for (const TFieldDecl& f : decl.Fields) {
      table.FieldDefs().Add(ToEngineText(f.Name, "field name " + f.Name), f.Type, f.Size,
                            f.Required);
    }
    for (const TIndexDecl& x : decl.Indexes) {
      std::string fields;
      for (const std::string& f : x.Fields) {
        // Joined with ';', the same separator SplitFieldList splits on.
        fields += (fields.empty() ? "" : ";") + ToEngineText(f, "field name " + f);
      }
      table.IndexDefs().Add(ToEngineText(x.Name, "index name " + x.Name), fields, x.Options);
    }
    // The definitions above are only collected on the table object; the table itself is created
    // here in one step.
    table.CreateTable();
  } catch (const EToolError&) {
    throw;
  } catch (const std::exception& e) {
    throw EToolError(ExitFailed, decl.Name + ": " + ErrorText(e));
  }
  std::fprintf(output.Out, "created table %s\n", decl.Name.c_str());
  return ExitOk;
}

}  // namespace vordb_tool

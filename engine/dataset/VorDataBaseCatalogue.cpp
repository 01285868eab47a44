// TVorDataBase: the catalogue. Interim: disk catalogues open once the table component lands.
#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorTable.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/TableDef.h"

namespace {
[[noreturn]] void NotYet(const char* context) {
  RaiseDatabaseError(8577, context, "The catalogue of disk databases is not available yet");
}
}  // namespace

bool TVorDataBase::IsMasterTableName(const std::string&) const {
  return false;
}
TVorTable& TVorDataBase::MasterTableFor(bool) {
  NotYet("TVorDataBase.MasterTableFor");
}
void TVorDataBase::InternalGetTableDef(const std::string&, TTableDef&) {
  NotYet("TVorDataBase.InternalGetTableDef");
}
bool TVorDataBase::CatalogueHolds(bool, const std::string&) {
  NotYet("TVorDataBase.CatalogueHolds");
}
void TVorDataBase::WriteCatalogueRecord(bool, const std::string&, const TTableDef&, bool) {
  NotYet("TVorDataBase.WriteCatalogueRecord");
}
void TVorDataBase::DeleteCatalogueRecord(bool, const std::string&) {
  NotYet("TVorDataBase.DeleteCatalogueRecord");
}
void TVorDataBase::ListCatalogue(bool, TStringList&) {
  NotYet("TVorDataBase.ListCatalogue");
}
bool TVorDataBase::ObjectReferencesOpen() const {
  return false;
}
void TVorDataBase::UpdateObjectReference(const std::string&) {}
void TVorDataBase::DeleteObjectReference(const std::string&) {}
void TVorDataBase::OpenMasterTables() {
  NotYet("TVorDataBase.OpenMasterTables");
}
void TVorDataBase::CloseMasterTables() noexcept {}
int32_t TVorDataBase::GetObjectID(const std::string&) {
  return 0;
}
int32_t TVorDataBase::InternalGetGenerator(const std::string&, bool) {
  CheckConnected();
  NotYet("TVorDataBase.InternalGetGenerator");
}
void TVorDataBase::CreateGenerator(const std::string&, int32_t, int32_t) {
  NotYet("TVorDataBase.CreateGenerator");
}
void TVorDataBase::CreateDatabase() {
  NotYet("TVorDataBase.CreateDatabase");
}
void TVorDataBase::CopyDatabase(const std::string&, bool) {
  NotYet("TVorDataBase.CopyDatabase");
}
int TVorDataBase::RebuildTable(const std::string&, const std::string&, TVorTable*) {
  NotYet("TVorDataBase.RebuildTable");
}
void TVorDataBase::SetMasterTableDef(TTableDef&, const std::string&, int32_t) {
  NotYet("TVorDataBase.SetMasterTableDef");
}

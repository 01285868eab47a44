// TVorDataBase: the logon of secured databases and the privileges of the logged-on user.
#include "engine/dataset/VorDataBaseSecurity.h"

#include "engine/dataset/SecurityManager.h"
#include "engine/dataset/VorDataBase.h"
#include "engine/storage/DBLogger.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/TableDef.h"

namespace {

// Index 0 holds no bit, so privilege IDs start at 1 and ID 0 maps to nothing; the functions below
// translate between IDs and bits by position in these tables.
constexpr uint32_t ObjectBits[vorpriv::ObjectPrivilegeCount + 1] = {0,
                                                                    vorpriv::CreateObjectBit,
                                                                    vorpriv::DeleteObjectBit,
                                                                    vorpriv::OpenObjectBit,
                                                                    vorpriv::AlterObjectBit,
                                                                    vorpriv::InsertDataBit,
                                                                    vorpriv::DeleteDataBit,
                                                                    vorpriv::ReadDataBit,
                                                                    vorpriv::UpdateDataBit};
constexpr uint32_t SystemBits[vorpriv::SystemPrivilegeCount + 1] = {0, 1, 2, 8, 16};

// Every object, group and field name below is compared through vordb::SameName.
bool SameText(const std::string& a, const std::string& b) {
  return vordb::SameName(a, b);
}

// Strips spaces only: "  City " gives "City", and a text of nothing but spaces gives an empty
// text.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

namespace vorpriv {

// IDs beyond the table give 0 instead of reading past its end.
uint32_t ObjectPrivilegeBit(uint8_t id) {
  return id <= ObjectPrivilegeCount ? ObjectBits[id] : 0;
}

uint8_t ObjectPrivilegeID(uint32_t bit) {
  // The search starts at 1, so a bit that matches no entry gives ID 0.
  for (uint8_t id = 1; id <= ObjectPrivilegeCount; ++id) {
    if (ObjectBits[id] == bit) return id;
  }
  return 0;
}

uint32_t SystemPrivilegeBit(uint8_t id) {
  return id <= SystemPrivilegeCount ? SystemBits[id] : 0;
}

uint8_t SystemPrivilegeID(uint32_t bit) {
  for (uint8_t id = 1; id <= SystemPrivilegeCount; ++id) {
    if (SystemBits[id] == bit) return id;
  }
  return 0;
}

}  // namespace vorpriv

// --- TPrivilegeSet. ---

void TPrivilegeSet::Clear() {
  ObjectPrivileges.clear();
  SystemPrivileges.clear();
}

// Object names compare without regard to case, as the catalogue does: a table opened as
// "dania" must not escape the entries of "Dania".
const TObjectPrivilegeEntry* TPrivilegeSet::FindObjectPrivilege(uint8_t objectType,
                                                                const std::string& name,
                                                                uint8_t privilegeID) const {
  // The first matching entry is returned; any later duplicate is never seen.
  for (const TObjectPrivilegeEntry& entry : ObjectPrivileges) {
    if (entry.ObjectType == objectType && entry.PrivilegeID == privilegeID &&
        SameText(entry.ObjectName, name)) {
      return &entry;
    }
  }
  return nullptr;
}

bool TPrivilegeSet::HasObjectEntry(uint8_t objectType, const std::string& name) const {
  for (const TObjectPrivilegeEntry& entry : ObjectPrivileges) {
    if (entry.ObjectType == objectType && SameText(entry.ObjectName, name)) return true;
  }
  return false;
}

const TSystemPrivilegeEntry* TPrivilegeSet::FindSystemPrivilege(uint8_t privilegeID) const {
  for (const TSystemPrivilegeEntry& entry : SystemPrivileges) {
    if (entry.PrivilegeID == privilegeID) return &entry;
  }
  return nullptr;
}

const TObjectPrivilegeEntry* TPrivilegeSet::EffectivePrivilege(uint8_t objectType,
                                                               const std::string& name,
                                                               uint8_t privilegeID) const {
  // Entries naming the object replace the AllObjects entries instead of adding to them. With
  // "Dania" granted only read data and AllObjects granted update data, an update of Dania finds no
  // entry. AllObjects entries apply only to objects that have no entry of their own.
  if (HasObjectEntry(objectType, name)) return FindObjectPrivilege(objectType, name, privilegeID);
  return FindObjectPrivilege(objectType, vorpriv::AllObjects, privilegeID);
}

// --- Hooks. ---

TSecurityAccessFactory& TVorDataBase::SecurityAccessFactory() {
  // The engine's own manager unless a caller installs another.
  static TSecurityAccessFactory factory = [] { return std::make_unique<TSecurityManager>(); };
  return factory;
}

TPasswordPrompt& TVorDataBase::PasswordPrompt() {
  static TPasswordPrompt prompt;
  return prompt;
}

TLogonErrorNotice& TVorDataBase::LogonErrorNotice() {
  static TLogonErrorNotice notice;
  return notice;
}

bool TVorDataBase::ShowPasswordDialog(int mode, std::string& masterKey, std::string& userName,
                                      std::string& password) {
  // Without a dialog nobody can answer: that is a cancel.
  const TPasswordPrompt& prompt = PasswordPrompt();
  if (!prompt) return false;
  return prompt(FDataBaseName, mode, masterKey, userName, password);
}

// --- Logon. ---

bool TVorDataBase::IsAdministrator() const {
  return SameText(FPrivileges.GroupName, vorpriv::AdministratorsGroup);
}

void TVorDataBase::Logon(const std::string& userName, const std::string& password) {
  const char* context = "TVorDataBase.DoConnect";
  if (!FSecurityManager) RaiseDatabaseError(8581, context, "The security manager is not active");
  TSecurityAccess& security = *FSecurityManager;
  // With a BeforeLogin handler set, one attempt is made and its failure propagates unchanged; no
  // dialog, notice or log is involved.
  if (BeforeLogin) {
    security.Logon(userName, password, FDataBaseName);
  } else {
    std::string user = userName;
    std::string pass = password;
    std::string key = FMasterKey;
    bool loggedOn = false;
    try {
      security.Logon(user, pass, FDataBaseName);
      loggedOn = true;
    } catch (const std::exception&) {
      // The first attempt with the texts given up front fails silently.
    }
    // Round 0 retries the same texts but this time reports the failure through the notice or the
    // log. From round 1 each try first asks the dialog, and a cancel ends the loop with error
    // 10015; there is no limit on rounds while the user keeps answering.
    for (int round = 0; !loggedOn; ++round) {
      if (round > 0 && !ShowPasswordDialog(vordb::PromptUser, key, user, pass)) break;
      try {
        security.Logon(user, pass, FDataBaseName);
        loggedOn = true;
      } catch (const std::exception& e) {
        const TLogonErrorNotice& notice = LogonErrorNotice();
        if (notice) {
          notice(e.what());
        } else {
          EngineLogger().Log(context, e.what());
        }
      }
    }
    if (!loggedOn) RaiseDatabaseError(10015, context, "", this);
  }
  LoadPrivileges();
}

void TVorDataBase::AdoptLogon(const TVorDataBase& from) {
  if (!from.SecurityActive()) {
    RaiseDatabaseError(8581, "TVorDataBase.DoConnect", "The security manager is not active", this);
  }
  // The privileges come from a connection already logged on, without calling this connection's
  // security manager.
  FPrivileges = from.FPrivileges;
  FSystemPrivileges = from.FSystemPrivileges;
}

void TVorDataBase::LoadPrivileges() {
  FPrivileges.Clear();
  // The set is rebuilt from scratch on each call, so nothing from an earlier logon survives.
  FPrivileges.GroupName = FSecurityManager->GroupName();
  FSecurityManager->GetPrivileges(vorpriv::ObjectTable, "", FPrivileges);
  FSystemPrivileges = 0;
  // The system mask is the OR of the bits of every system privilege the set holds: IDs 1 and 3
  // give 1 | 8 = 9.
  for (uint8_t id = 1; id <= vorpriv::SystemPrivilegeCount; ++id) {
    if (FPrivileges.FindSystemPrivilege(id)) FSystemPrivileges |= vorpriv::SystemPrivilegeBit(id);
  }
}

// --- Privilege queries. ---

void TVorDataBase::CheckKnownObject(uint8_t objectType, const std::string& name,
                                    const char* context) {
  // Only table objects are known; a name passes when it is AllObjects or has a catalogue ID other
  // than 0, and anything else raises 8579.
  if (objectType != vorpriv::ObjectTable ||
      (!SameText(name, vorpriv::AllObjects) && GetObjectID(name) == 0)) {
    RaiseDatabaseError(8579, context, name, this);
  }
}

bool TVorDataBase::QueryObjectPrivilegeExists(uint8_t objectType, const std::string& name,
                                              uint32_t privilegeBit) {
  // The connection's own work on its internal tables needs no user's rights.
  if (!SecurityActive() || FInternalAccess) return true;
  CheckKnownObject(objectType, name, "TVorDataBase.QueryObjectPrivilegeExists");
  // Administrators pass once the object is known, so an unknown name still raises for them.
  if (IsAdministrator()) return true;
  // A bit that maps to no privilege ID is refused.
  const uint8_t id = vorpriv::ObjectPrivilegeID(privilegeBit);
  return id != 0 && FPrivileges.EffectivePrivilege(objectType, name, id) != nullptr;
}

void TVorDataBase::InternalCheckCanOpenDataObject(uint8_t objectType, const std::string& name) {
  const char* context = "TVorDataBase.InternalCheckCanOpenDataObject";
  if (!SecurityActive()) return;
  CheckKnownObject(objectType, name, context);
  if (IsAdministrator()) return;
  if (!FPrivileges.EffectivePrivilege(objectType, name, vorpriv::OpenObject)) {
    RaiseDatabaseError(10624, context, name, this);
  }
}

void TVorDataBase::InternalSetTablePrivileges(TTableDef& definition, bool all) {
  TInternalFields& fields = definition.InternalFields();
  // Passing all, or being an administrator, grants every privilege on the table and on each field
  // without checking the object.
  if (all || IsAdministrator()) {
    definition.SetPrivileges(vordb::AllPrivileges);
    for (int i = 0; i < fields.Count(); ++i) fields.Items(i).SetPrivileges(vordb::AllPrivileges);
    return;
  }
  const std::string& name = definition.TableName();
  CheckKnownObject(vorpriv::ObjectTable, name, "TVorDataBase.InternalSetTablePrivileges");
  uint32_t tableMask = 0;
  std::vector<uint32_t> fieldMasks(static_cast<size_t>(fields.Count()), 0);
  for (uint8_t id = 1; id <= vorpriv::ObjectPrivilegeCount; ++id) {
    const TObjectPrivilegeEntry* entry =
        FPrivileges.EffectivePrivilege(vorpriv::ObjectTable, name, id);
    if (!entry) continue;
    const uint32_t bit = vorpriv::ObjectPrivilegeBit(id);
    tableMask |= bit;
    // A field list equal to AllObjects after trimming grants the bit to every field.
    if (SameText(Trimmed(entry->Fields), vorpriv::AllObjects)) {
      for (uint32_t& mask : fieldMasks) mask |= bit;
      continue;
    }
    size_t start = 0;
    // Splits the list at commas, including the part after the last comma; an empty list is one
    // empty name. "Name, City" grants the bit to the fields Name and City. Names that match no
    // field are ignored, and fields not listed get no bit even though the table has it.
    while (start <= entry->Fields.size()) {
      size_t comma = entry->Fields.find(',', start);
      if (comma == std::string::npos) comma = entry->Fields.size();
      const std::string fieldName = Trimmed(entry->Fields.substr(start, comma - start));
      for (int i = 0; i < fields.Count(); ++i) {
        if (SameText(fields.Items(i).FieldName(), fieldName)) {
          fieldMasks[static_cast<size_t>(i)] |= bit;
        }
      }
      start = comma + 1;
    }
  }
  // Each field's mask holds only bits that the table mask also holds, since both are built from
  // the same entries.
  definition.SetPrivileges(tableMask);
  for (int i = 0; i < fields.Count(); ++i) {
    fields.Items(i).SetPrivileges(fieldMasks[static_cast<size_t>(i)]);
  }
}

/*
 * Holds the database's security state. SetTables hands it the users, groups, object reference and
 * privilege tables, and each public method first checks that it has them. Logon either checks the
 * password's SHA-1 words against the stored ones, or, when no Administrators group exists yet,
 * creates that group and the administrator. It then caches the user, the group and the OR of the
 * group's system privilege bits, which later privilege checks consult. FindText and FindInteger
 * leave the table cursor on the record they found, and callers read that record's fields right
 * after, with no other movement of that table in between.
 */
#include "engine/dataset/SecurityManager.h"

#include <cctype>
#include <functional>

#include "engine/dataset/VorDataBase.h"
#include "engine/dataset/VorTable.h"
#include "engine/storage/Sha1.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/TableDef.h"
#include "platform/DateTime.h"
#include "platform/data/Field.h"

namespace {

constexpr const char* Unit = "VorDatabase";
constexpr size_t MaxFieldsShort = 100;

bool SameText(const std::string& a, const std::string& b) {
  return vordb::SameName(a, b);
}

// Strips only spaces; an all-space text becomes empty.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Splits at commas, trims each item and drops empty ones: ' 2,,5 ' gives '2' and '5'. The <= test
// lets the text after the last comma still be read, and an empty list passes once and yields
// nothing.
std::vector<std::string> SplitCommas(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string item = Trimmed(list.substr(start, comma - start));
    if (!item.empty()) items.push_back(item);
    start = comma + 1;
  }
  return items;
}

// Upper-cases bytes below 128 only, which also keeps negative char values away from toupper.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 128) c = static_cast<char>(std::toupper(c));
  }
  return text;
}

// Runs the insert that fill prepares, cancelling it when anything fails.
void InsertRecord(TVorTable& table, const std::function<void()>& fill) {
  // Append opens the record that fill then sets and Post stores. On any exception the pending
  // record is cancelled and the exception passes on, so no half-filled record stays open.
  table.Append();
  try {
    fill();
    table.Post();
  } catch (...) {
    table.Cancel();
    throw;
  }
}

}  // namespace

// Must come before every other call: it sets FOpen, which CheckIsOpen tests. The tables are
// referenced, not owned.
void TSecurityManager::SetTables(TVorDataBase& database, TVorTable& users,
                                 TVorTable& objectReferences, TVorTable& systemPrivileges,
                                 TVorTable& objectPrivileges, TVorTable& groups) {
  FDatabase = &database;
  FUsers = &users;
  FObjectReferences = &objectReferences;
  FSystemPrivileges = &systemPrivileges;
  FObjectPrivileges = &objectPrivileges;
  FGroups = &groups;
  FOpen = true;
}

// Forgets the session and the tables; calls that use CheckIsOpen raise until SetTables runs again.
void TSecurityManager::Close() {
  FUserName.clear();
  FGroupID = 0;
  FGroupName.clear();
  FLoggedOn = false;
  FSystemBits = 0;
  FOpen = false;
  FDatabase = nullptr;
  FGroups = FUsers = FObjectPrivileges = FSystemPrivileges = FObjectReferences = nullptr;
}

void TSecurityManager::CheckIsOpen() const {
  if (!FOpen) {
    RaiseDatabaseError(8581, "TSecurityManager.CheckIsOpen", "The security manager is not active");
  }
}

// Compares the cached group name. Administrators pass every privilege check without stored bits.
bool TSecurityManager::IsAdministrator() const {
  return SameText(FGroupName, vorpriv::AdministratorsGroup);
}

// A non-administrator needs the bit among those LoadPrivileges collected; otherwise error 10624
// names the user.
void TSecurityManager::RequireSystemPrivilege(uint32_t bit, const char* context) const {
  if (!IsAdministrator() && (FSystemBits & bit) == 0) {
    RaiseDatabaseError(10624, context, FUserName);
  }
}

// Scans from the first record and stops on the first match, leaving the cursor there.
bool TSecurityManager::FindText(TVorTable& table, const char* field, const std::string& value) {
  for (table.First(); !table.Eof(); table.Next()) {
    if (SameText(table.FieldByName(field)->AsString(), value)) return true;
  }
  return false;
}

// As FindText, but a null field never matches.
bool TSecurityManager::FindInteger(TVorTable& table, const char* field, int32_t value) {
  for (table.First(); !table.Eof(); table.Next()) {
    TField* f = table.FieldByName(field);
    if (!f->IsNull() && f->AsInteger() == value) return true;
  }
  return false;
}

// ---- Logon ----

void TSecurityManager::Logon(const std::string& userName, const std::string& password,
                             const std::string& databaseName) {
  const char* context = "TSecurityManager.Logon";
  CheckIsOpen();
  VOR_ASSERT(FUsers != nullptr, "Users table is not assigned", Unit);
  VOR_ASSERT(FGroups != nullptr, "Groups table is not assigned", Unit);
  // The previous session is cleared first, so a failed logon leaves nobody logged on.
  FUserName.clear();
  FGroupID = 0;
  FGroupName.clear();
  FLoggedOn = false;
  FSystemBits = 0;

  TSha1Digest digest{};
  Sha1Digest(password, digest);
  // An unknown user is refused unless it has the administrator's name and no Administrators group
  // exists yet.
  if (!FindText(*FUsers, "UserName", userName)) {
    if (!SameText(userName, vorsec::AdministratorName) ||
        FindText(*FGroups, "GroupName", vorpriv::AdministratorsGroup)) {
      RaiseDatabaseError(10036, context, userName);
    }
    // The first logon of a new secured database makes its administrator, with the password
    // typed now: a built-in word would let anyone who knows it in.
    if (password.empty()) RaiseDatabaseError(10036, context, userName);
    // Nothing is stored through a read-only connection, and logging on without storing the
    // administrator would admit any password.
    if (FUsers->ReadOnly() || FGroups->ReadOnly() || (FDatabase && FDatabase->ReadOnly())) {
      RaiseDatabaseError(
          10501, context,
          databaseName + " has no administrator yet: open it for writing once to create one");
    }
    // Set before AddGroup and AddUser so that IsAdministrator lets their privilege checks pass. It
    // is cleared again if either call fails.
    FGroupName = vorpriv::AdministratorsGroup;
    try {
      AddGroup(vorpriv::AdministratorsGroup);
      AddUser(vorsec::AdministratorName, password, vorpriv::AdministratorsGroup);
    } catch (...) {
      FGroupName.clear();
      throw;
    }
    // Searching again puts the Users cursor on the new record, which the lines after the branch
    // read.
    if (!FindText(*FUsers, "UserName", userName)) RaiseDatabaseError(10036, context, userName);
  } else {
    // Each word of the typed password's digest must equal the found user's matching Pwd field; a
    // null word also fails.
    for (int i = 0; i < Sha1WordCount; ++i) {
      TField* word = FUsers->FieldByName("Pwd" + std::to_string(i));
      const auto expected = static_cast<int32_t>(Sha1DigestWord(digest, i));
      if (word->IsNull() || word->AsInteger() != expected) {
        RaiseDatabaseError(10036, context, userName);
      }
    }
  }
  // Read from the record the user search left current, so the name is the stored one, not the
  // typed one.
  FUserName = FUsers->FieldByName("UserName")->AsString();
  FGroupID = FUsers->FieldByName("GroupID")->AsInteger();
  FGroupName = GetGroupNameFromID(FGroupID);
  FDatabaseName = databaseName;
  FLoggedOn = true;
  LoadPrivileges();
}

// ORs the PrivilegeID bits of every system privilege row of the user's group, so rows holding 1
// and 4 give 5. Administrators keep 0, since IsAdministrator bypasses the bits.
void TSecurityManager::LoadPrivileges() {
  FSystemBits = 0;
  if (IsAdministrator()) return;
  for (FSystemPrivileges->First(); !FSystemPrivileges->Eof(); FSystemPrivileges->Next()) {
    if (FSystemPrivileges->FieldByName("GroupID")->AsInteger() != FGroupID) continue;
    FSystemBits |=
        static_cast<uint32_t>(FSystemPrivileges->FieldByName("PrivilegeID")->AsInteger());
  }
}

// ---- Groups and users ----

void TSecurityManager::ValidateName(const std::string& name, int minimum,
                                    const char* context) const {
  const auto length = static_cast<int>(name.size());
  // The length is counted in bytes; below the minimum or above MaxNameLength raises 9605.
  if (length < minimum || length > vorsec::MaxNameLength) {
    RaiseDatabaseErrorFmt(9605, context, "%s is not a valid value (min. length %d, max. length %d)",
                          nullptr, {name, vorsec::MinUserNameLength, vorsec::MaxNameLength});
  }
}

void TSecurityManager::ValidateGroupName(const std::string& name) const {
  ValidateName(name, vorsec::MinGroupNameLength, "TSecurityManager.ValidateGroupName");
}

void TSecurityManager::ValidateUserName(const std::string& name) const {
  ValidateName(name, vorsec::MinUserNameLength, "TSecurityManager.ValidateUserName");
}

int32_t TSecurityManager::AddGroup(const std::string& name) {
  const char* context = "TSecurityManager.AddGroup";
  CheckIsOpen();
  RequireSystemPrivilege(vorpriv::SystemPrivilegeBit(vorpriv::EditGroups), context);
  ValidateGroupName(name);
  // A duplicate name raises 8580 before anything is inserted.
  if (FindText(*FGroups, "GroupName", name)) RaiseDatabaseError(8580, context, name);
  InsertRecord(*FGroups, [&] { FGroups->FieldByName("GroupName")->SetAsString(name); });
  // The insert sets only the name, so the record is found again to read the GroupID the table gave
  // it.
  if (!FindText(*FGroups, "GroupName", name)) RaiseDatabaseError(8579, context, name);
  return FGroups->FieldByName("GroupID")->AsInteger();
}

void TSecurityManager::AddUser(const std::string& userName, const std::string& password,
                               const std::string& groupName) {
  const char* context = "TSecurityManager.AddUser";
  CheckIsOpen();
  RequireSystemPrivilege(vorpriv::SystemPrivilegeBit(vorpriv::EditUsers), context);
  ValidateUserName(userName);
  if (FindText(*FUsers, "UserName", userName)) RaiseDatabaseError(8580, context, userName);
  // An unknown group raises 8579 here, before the insert starts.
  const int32_t groupID = GetGroupIDFromName(groupName);
  TSha1Digest digest{};
  Sha1Digest(password, digest);
  // Read once, so the three date fields of the new record are equal.
  const TDateTime now = Now();
  InsertRecord(*FUsers, [&] {
    FUsers->FieldByName("UserName")->SetAsString(userName);
    FUsers->FieldByName("GroupID")->SetAsInteger(groupID);
    for (int i = 0; i < Sha1WordCount; ++i) {
      FUsers->FieldByName("Pwd" + std::to_string(i))
          ->SetAsInteger(static_cast<int32_t>(Sha1DigestWord(digest, i)));
    }
    FUsers->FieldByName("DateCreated")->SetAsDateTime(now);
    FUsers->FieldByName("DateLastModified")->SetAsDateTime(now);
    FUsers->FieldByName("DateLastPWordChange")->SetAsDateTime(now);
  });
}

int32_t TSecurityManager::GetGroupIDFromName(const std::string& name) {
  CheckIsOpen();
  if (!FindText(*FGroups, "GroupName", name)) {
    RaiseDatabaseError(8579, "TSecurityManager.GetGroupIDFromName", name);
  }
  return FGroups->FieldByName("GroupID")->AsInteger();
}

std::string TSecurityManager::GetGroupNameFromID(int32_t id) {
  CheckIsOpen();
  if (!FindInteger(*FGroups, "GroupID", id)) {
    RaiseDatabaseError(8579, "TSecurityManager.GetGroupNameFromID", std::to_string(id));
  }
  return FGroups->FieldByName("GroupName")->AsString();
}

// ---- Privileges ----

void TSecurityManager::GrantObjectPrivilege(const std::string& groupName,
                                            const std::string& objectName, uint8_t privilegeID,
                                            const std::string& fields, bool grantOption) {
  const char* context = "TSecurityManager.GrantObjectPrivilege";
  CheckIsOpen();
  if (!IsAdministrator()) RaiseDatabaseError(10624, context, FUserName);
  const uint32_t bit = vorpriv::ObjectPrivilegeBit(privilegeID);
  // A privilege ID with no bit raises 8579.
  if (bit == 0) RaiseDatabaseError(8579, context, std::to_string(privilegeID));
  const int32_t groupID = GetGroupIDFromName(groupName);
  const bool all = SameText(objectName, vorpriv::AllObjects);
  // The AllObjects name stands for every table and is stored as object ID 0; any other name must
  // resolve to a nonzero ID.
  const int32_t objectID = all ? 0 : FDatabase->GetObjectID(objectName);
  if (!all && objectID == 0) RaiseDatabaseError(8579, context, objectName);
  const bool allFields = SameText(Trimmed(fields), vorpriv::AllObjects);
  std::string numbers;
  if (!allFields) {
    // A field list needs a single table, so it is refused together with all objects.
    if (all) RaiseDatabaseError(8579, context, fields);
    std::vector<std::pair<int32_t, std::string>> tableFields;
    GetTableFields(objectName, tableFields);
    // Each listed name becomes its field number, so 'Name, Price' with field numbers 2 and 5 gives
    // '2,5'. An unknown name raises 8579.
    for (const std::string& name : SplitCommas(fields)) {
      int32_t number = -1;
      for (const auto& [no, fieldName] : tableFields) {
        if (SameText(fieldName, name)) number = no;
      }
      if (number < 0) RaiseDatabaseError(8579, context, name);
      numbers += (numbers.empty() ? "" : ",") + std::to_string(number);
    }
  }
  InsertRecord(*FObjectPrivileges, [&] {
    TVorTable& t = *FObjectPrivileges;
    t.FieldByName("GroupID")->SetAsInteger(groupID);
    t.FieldByName("ObjectType")->SetAsInteger(vorpriv::ObjectTable);
    t.FieldByName("ObjectID")->SetAsInteger(objectID);
    t.FieldByName("PrivilegeID")->SetAsInteger(static_cast<int32_t>(bit));
    t.FieldByName("ALL")->SetAsBoolean(allFields);
    if (!allFields) {
      // Lists of up to 100 characters go to FieldsShort and longer ones to FieldsLong.
      // GetPrivileges reads FieldsShort unless it is null.
      t.FieldByName(numbers.size() <= MaxFieldsShort ? "FieldsShort" : "FieldsLong")
          ->SetAsString(numbers);
    }
    t.FieldByName("GrantOption")->SetAsBoolean(grantOption);
  });
}

void TSecurityManager::GrantSystemPrivilege(const std::string& groupName, uint8_t privilegeID,
                                            bool grantOption) {
  const char* context = "TSecurityManager.GrantSystemPrivilege";
  CheckIsOpen();
  if (!IsAdministrator()) RaiseDatabaseError(10624, context, FUserName);
  const uint32_t bit = vorpriv::SystemPrivilegeBit(privilegeID);
  if (bit == 0) RaiseDatabaseError(8579, context, std::to_string(privilegeID));
  const int32_t groupID = GetGroupIDFromName(groupName);
  InsertRecord(*FSystemPrivileges, [&] {
    FSystemPrivileges->FieldByName("GroupID")->SetAsInteger(groupID);
    FSystemPrivileges->FieldByName("PrivilegeID")->SetAsInteger(static_cast<int32_t>(bit));
    FSystemPrivileges->FieldByName("GrantOption")->SetAsBoolean(grantOption);
  });
}

// Fills pairs of field number and upper-cased field name from the table definition, and returns
// the table's object ID.
int32_t TSecurityManager::GetTableFields(const std::string& tableName,
                                         std::vector<std::pair<int32_t, std::string>>& fields) {
  CheckIsOpen();
  fields.clear();
  TTableDef definition;
  FDatabase->GetTableDef(tableName, false, definition);
  const TInternalFields& layout = definition.InternalFields();
  for (int i = 0; i < layout.Count(); ++i) {
    fields.emplace_back(layout.Items(i).FieldNo(), Upper(layout.Items(i).FieldName()));
  }
  return FDatabase->GetObjectID(tableName);
}

void TSecurityManager::GetPrivileges(uint8_t objectType, const std::string& objectName,
                                     TPrivileges& privileges) {
  const char* context = "TSecurityManager.GetPrivileges";
  CheckIsOpen();
  // An empty name or '*' means every object.
  const std::string object =
      objectName.empty() || objectName == "*" ? std::string(vorpriv::AllObjects) : objectName;
  // Reading another group's privileges needs the ViewGroups bit unless the caller is an
  // administrator.
  if (!IsAdministrator() && !SameText(privileges.GroupName, FGroupName)) {
    RequireSystemPrivilege(vorpriv::SystemPrivilegeBit(vorpriv::ViewGroups), context);
  }
  privileges.Clear();
  // Administrators have no stored rows. Every object and system privilege is reported with all
  // fields and no grant option.
  if (SameText(privileges.GroupName, vorpriv::AdministratorsGroup)) {
    for (uint8_t id = 1; id <= vorpriv::ObjectPrivilegeCount; ++id) {
      privileges.ObjectPrivileges.push_back({vorpriv::ObjectTable, object, id, "ALL", false});
    }
    for (uint8_t id = 1; id <= vorpriv::SystemPrivilegeCount; ++id) {
      privileges.SystemPrivileges.push_back({id, false});
    }
    return;
  }
  const int32_t groupID = GetGroupIDFromName(privileges.GroupName);
  const bool everyObject = SameText(object, vorpriv::AllObjects);
  int32_t wantedID = 0;
  if (!everyObject) {
    wantedID = FDatabase->GetObjectID(object);
    if (wantedID == 0) RaiseDatabaseError(8579, context, object);
  }
  (void)objectType;
  // Names of the objects and of their fields, read once per object.
  int32_t loadedID = -1;
  // loadedID starts at -1, which matches no object. The name and fields are looked up again only
  // when the object ID changes from one matching row to the next.
  std::string loadedName;
  std::vector<std::pair<int32_t, std::string>> loadedFields;
  TVorTable& rows = *FObjectPrivileges;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    if (rows.FieldByName("GroupID")->AsInteger() != groupID) continue;
    if (rows.FieldByName("ObjectType")->AsInteger() != vorpriv::ObjectTable) continue;
    const int32_t objectID = rows.FieldByName("ObjectID")->AsInteger();
    if (!everyObject && objectID != wantedID) continue;
    if (objectID != loadedID) {
      loadedID = objectID;
      loadedFields.clear();
      // Object ID 0 is the all-objects grant, which has no fields to load.
      loadedName = vorpriv::AllObjects;
      if (objectID != 0) {
        // The privileges of a deleted table outlive it; they grant nothing and must not
        // keep the group from logging on.
        if (!FindInteger(*FObjectReferences, "ObjectID", objectID)) {
          loadedName.clear();
        } else {
          loadedName = FObjectReferences->FieldByName("ObjectName")->AsString();
          GetTableFields(loadedName, loadedFields);
        }
      }
    }
    // Rows of a deleted table are skipped.
    if (loadedName.empty()) continue;
    TObjectPrivilege entry;
    entry.ObjectType = vorpriv::ObjectTable;
    entry.ObjectName = loadedName;
    entry.PrivilegeID = vorpriv::ObjectPrivilegeID(
        static_cast<uint32_t>(rows.FieldByName("PrivilegeID")->AsInteger()));
    entry.GrantOption = rows.FieldByName("GrantOption")->AsBoolean();
    if (rows.FieldByName("ALL")->AsBoolean()) {
      entry.Fields = vorpriv::AllObjects;
    } else {
      TField* shortList = rows.FieldByName("FieldsShort");
      const std::string numbers =
          shortList->IsNull() ? rows.FieldByName("FieldsLong")->AsString() : shortList->AsString();
      // Stored numbers turn back into current upper-case field names in stored order, so '2,5'
      // gives 'NAME,PRICE'. Numbers that match no field are dropped.
      for (const std::string& number : SplitCommas(numbers)) {
        for (const auto& [no, name] : loadedFields) {
          if (std::to_string(no) == number) {
            entry.Fields += (entry.Fields.empty() ? "" : ",") + name;
          }
        }
      }
    }
    privileges.ObjectPrivileges.push_back(entry);
  }
  TVorTable& system = *FSystemPrivileges;
  for (system.First(); !system.Eof(); system.Next()) {
    if (system.FieldByName("GroupID")->AsInteger() != groupID) continue;
    const uint8_t id = vorpriv::SystemPrivilegeID(
        static_cast<uint32_t>(system.FieldByName("PrivilegeID")->AsInteger()));
    // Rows whose bit maps to no system privilege ID are left out.
    if (id != 0)
      privileges.SystemPrivileges.push_back({id, system.FieldByName("GrantOption")->AsBoolean()});
  }
}

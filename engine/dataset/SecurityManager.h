// The security manager of a secured database (level 2): logs users on against the users and
// groups tables, creates groups and users, grants privileges to groups, and reads a group's
// privileges into a TPrivileges. The connection makes one per connection (its default
// security factory) and hands it the security tables it opened.
//
// Invariants:
// - Passwords are never stored: a user's record holds the five words of the SHA-1 digest
//   of the password ("Pwd0" to "Pwd4"). No password reaches an error message or the log.
// - Only members of "administrators", or groups holding the system privilege for it, change
//   users and groups; only "administrators" grant privileges.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/dataset/VorDataBaseSecurity.h"

class TVorTable;

// The privileges of one group, and its entries.
using TPrivileges = TPrivilegeSet;
using TObjectPrivilege = TObjectPrivilegeEntry;
using TSystemPrivilege = TSystemPrivilegeEntry;

namespace vorsec {

constexpr const char* AdministratorName = "administrator";
constexpr int MinGroupNameLength = 2;
constexpr int MinUserNameLength = 2;
constexpr int MaxNameLength = 30;

}  // namespace vorsec

class TSecurityManager : public TSecurityAccess {
 public:
  TSecurityManager() = default;
  ~TSecurityManager() override = default;

  void SetTables(TVorDataBase& database, TVorTable& users, TVorTable& objectReferences,
                 TVorTable& systemPrivileges, TVorTable& objectPrivileges,
                 TVorTable& groups) override;
  void Close() override;
  // 8581 "The security manager is not active" when not open.
  void CheckIsOpen() const;

  // 10036 for an unknown user or a wrong password. The first logon of "administrator" on a
  // database without users creates the group "administrators" and that user with the
  // password given (which must not be empty).
  void Logon(const std::string& userName, const std::string& password,
             const std::string& databaseName) override;
  std::string GroupName() const override { return FGroupName; }
  const std::string& UserName() const { return FUserName; }
  int32_t GroupID() const { return FGroupID; }
  bool LoggedOn() const { return FLoggedOn; }

  // Returns the new group's identifier. 10624 without "Edit groups", 9605 for the name's
  // length, 8580 when the group exists.
  int32_t AddGroup(const std::string& name);
  // 10624 without "Edit users", 9605, 8580 when the user exists, 8579 for an unknown group.
  void AddUser(const std::string& userName, const std::string& password,
               const std::string& groupName);
  // Grants a group an object privilege (1 to 8) on a table or on "ALL", for all fields
  // ("ALL") or the comma-separated field names given. Administrators only (10624).
  void GrantObjectPrivilege(const std::string& groupName, const std::string& objectName,
                            uint8_t privilegeID, const std::string& fields,
                            bool grantOption = false);
  // Grants a group a system privilege (1 to 4). Administrators only (10624).
  void GrantSystemPrivilege(const std::string& groupName, uint8_t privilegeID,
                            bool grantOption = false);

  int32_t GetGroupIDFromName(const std::string& name);
  std::string GetGroupNameFromID(int32_t id);
  void ValidateGroupName(const std::string& name) const;
  void ValidateUserName(const std::string& name) const;

  // Fills privileges for the group privileges.GroupName names: of the object given, or of
  // every object for an empty name or "*".
  void GetPrivileges(uint8_t objectType, const std::string& objectName,
                     TPrivileges& privileges) override;
  // The table's object identifier; fields receives (field number, upper-case name) pairs.
  int32_t GetTableFields(const std::string& tableName,
                         std::vector<std::pair<int32_t, std::string>>& fields);

 private:
  bool IsAdministrator() const;
  void RequireSystemPrivilege(uint32_t bit, const char* context) const;
  void ValidateName(const std::string& name, int minimum, const char* context) const;
  // Positions the table on the record whose field equals value (names ignoring case).
  static bool FindText(TVorTable& table, const char* field, const std::string& value);
  static bool FindInteger(TVorTable& table, const char* field, int32_t value);
  void LoadPrivileges();

  bool FOpen = false;
  TVorDataBase* FDatabase = nullptr;
  TVorTable* FGroups = nullptr;
  TVorTable* FUsers = nullptr;
  TVorTable* FObjectPrivileges = nullptr;
  TVorTable* FSystemPrivileges = nullptr;
  TVorTable* FObjectReferences = nullptr;
  std::string FUserName;
  int32_t FGroupID = 0;
  std::string FGroupName;
  std::string FDatabaseName;
  bool FLoggedOn = false;
  // The OR of the bits of the current group's system privileges.
  uint32_t FSystemBits = 0;
};

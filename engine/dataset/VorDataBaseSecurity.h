// What the connection needs of users, groups and privileges. A secured database (level 2)
// logs its user on through a TSecurityAccess, which the connection makes with the factory
// that the security manager installs; the privileges of the user's group land in a
// TPrivilegeSet, from which the connection derives the rights on tables and fields and the
// system-privilege mask. Without an installed factory a secured database cannot be logged on
// to (8581, "The security manager is not active"); files of level 0 and 1 never ask.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TVorDataBase;
class TVorTable;

namespace vorpriv {

// Object types: only tables carry privileges.
constexpr uint8_t ObjectTable = 1;
// The pseudo-object whose privileges apply to every table without entries of its own.
constexpr const char* AllObjects = "ALL";
constexpr const char* AdministratorsGroup = "administrators";

// Object privileges by identifier 1 to 8, and their bits.
constexpr uint8_t CreateObject = 1;
constexpr uint8_t DeleteObject = 2;
constexpr uint8_t OpenObject = 3;
constexpr uint8_t AlterObject = 4;
constexpr uint8_t InsertData = 5;
constexpr uint8_t DeleteData = 6;
constexpr uint8_t ReadData = 7;
constexpr uint8_t UpdateData = 8;
constexpr uint8_t ObjectPrivilegeCount = 8;

constexpr uint32_t CreateObjectBit = 2;
constexpr uint32_t DeleteObjectBit = 4;
constexpr uint32_t OpenObjectBit = 8;
constexpr uint32_t AlterObjectBit = 16;
constexpr uint32_t InsertDataBit = 256;
constexpr uint32_t DeleteDataBit = 1024;
constexpr uint32_t ReadDataBit = 2048;
constexpr uint32_t UpdateDataBit = 4096;

// System privileges by identifier 1 to 4.
constexpr uint8_t ViewUsers = 1;
constexpr uint8_t EditUsers = 2;
constexpr uint8_t ViewGroups = 3;
constexpr uint8_t EditGroups = 4;
constexpr uint8_t SystemPrivilegeCount = 4;

// The bit of an identifier, 0 for any other value; and back (0 for an unknown bit).
uint32_t ObjectPrivilegeBit(uint8_t id);
uint8_t ObjectPrivilegeID(uint32_t bit);
uint32_t SystemPrivilegeBit(uint8_t id);
uint8_t SystemPrivilegeID(uint32_t bit);

}  // namespace vorpriv

struct TObjectPrivilegeEntry {
  uint8_t ObjectType = vorpriv::ObjectTable;
  std::string ObjectName;
  uint8_t PrivilegeID = 0;
  // "ALL" or a comma-separated list of field names.
  std::string Fields;
  bool GrantOption = false;
};

struct TSystemPrivilegeEntry {
  uint8_t PrivilegeID = 0;
  bool GrantOption = false;
};

// The privileges of one group.
class TPrivilegeSet {
 public:
  std::string GroupName;
  std::vector<TObjectPrivilegeEntry> ObjectPrivileges;
  std::vector<TSystemPrivilegeEntry> SystemPrivileges;

  void Clear();
  // The first entry of that type, identifier and exactly that name, or nullptr.
  const TObjectPrivilegeEntry* FindObjectPrivilege(uint8_t objectType, const std::string& name,
                                                   uint8_t privilegeID) const;
  bool HasObjectEntry(uint8_t objectType, const std::string& name) const;
  const TSystemPrivilegeEntry* FindSystemPrivilege(uint8_t privilegeID) const;
  // The entry for the object, or, when the group has no entry at all for it, for "ALL".
  const TObjectPrivilegeEntry* EffectivePrivilege(uint8_t objectType, const std::string& name,
                                                  uint8_t privilegeID) const;
};

// The security manager as the connection uses it.
class TSecurityAccess {
 public:
  virtual ~TSecurityAccess() = default;

  // Opens the manager on the connection's security tables (opened by the connection).
  virtual void SetTables(TVorDataBase& database, TVorTable& users, TVorTable& objectReferences,
                         TVorTable& systemPrivileges, TVorTable& objectPrivileges,
                         TVorTable& groups) = 0;
  virtual void Close() = 0;
  // Raises (10036 for a bad user name or password) when the user cannot log on.
  virtual void Logon(const std::string& userName, const std::string& password,
                     const std::string& databaseName) = 0;
  // The group of the logged-on user.
  virtual std::string GroupName() const = 0;
  // Fills privileges for the group named by privileges.GroupName; an empty objectName or
  // "*" means every object.
  virtual void GetPrivileges(uint8_t objectType, const std::string& objectName,
                             TPrivilegeSet& privileges) = 0;
};

using TSecurityAccessFactory = std::function<std::unique_ptr<TSecurityAccess>()>;

// The logon dialog: mode bit 1 asks for the master key, bit 2 for user name and password.
// Returns whether the user confirmed; the texts come back changed only then.
using TPasswordPrompt =
    std::function<bool(const std::string& databaseFileName, int mode, std::string& masterKey,
                       std::string& userName, std::string& password)>;
// Shows a failed logon's message to the user.
using TLogonErrorNotice = std::function<void(const std::string& message)>;

// Encrypted and secured databases: master keys, the logon, and the privileges of the
// logged-on user as the connection applies them (through a stand-in security manager).
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "ConnTestSupport.h"
#include "engine/tables/RestructureDescription.h"
#include "engine/tables/TableDef.h"
#include "platform/File.h"
#include "platform/StringList.h"
#include "platform/data/Field.h"

namespace {

using namespace conn_test;

// Users and groups in memory: what the connection needs of a security manager.
class TFakeSecurity : public TSecurityAccess {
 public:
  // One user's entry: the password Logon compares against, and the group that GroupName then
  // reports.
  struct TUser {
    std::string Password;
    std::string Group;
  };
  // These are static so that the instance the factory builds sees what the fixture set up. The
  // fixture constructor refills Users and Groups and zeroes LogonCalls for each test.
  static inline std::map<std::string, TUser> Users;
  static inline std::map<std::string, TPrivilegeSet> Groups;
  static inline int LogonCalls = 0;
  static inline bool TablesGiven = false;

  // Records whether all five tables the connection hands over are already active. The level test
  // reads this to see whether the connection set up security for that level.
  void SetTables(TVorDataBase&, TVorTable& users, TVorTable& references, TVorTable& system,
                 TVorTable& objects, TVorTable& groups) override {
    TablesGiven = users.Active() && references.Active() && system.Active() && objects.Active() &&
                  groups.Active();
  }
  void Close() override {}
  // Logon counts every call, including failed ones. It raises 10036 for an unknown user or a wrong
  // password, and otherwise keeps the user's group for GroupName. The third argument is ignored.
  void Logon(const std::string& user, const std::string& password, const std::string&) override {
    ++LogonCalls;
    const auto it = Users.find(user);
    if (it == Users.end() || it->second.Password != password) {
      RaiseDatabaseError(10036, "TSecurityManager.Logon", user);
    }
    FGroup = it->second.Group;
  }
  std::string GroupName() const override { return FGroup; }
  // Rights come only from the group named in the set passed in; the object type and name arguments
  // are ignored. Groups[] inserts an empty set for a group with no entry, such as
  // "administrators", so such a group gets empty lists.
  void GetPrivileges(uint8_t, const std::string&, TPrivilegeSet& privileges) override {
    const TPrivilegeSet& group = Groups[privileges.GroupName];
    privileges.ObjectPrivileges = group.ObjectPrivileges;
    privileges.SystemPrivileges = group.SystemPrivileges;
  }

 private:
  std::string FGroup;
};

// Installs the stand-in and a prompt for the length of a test.
class SecuredDatabase : public DiskDatabaseTest {
 protected:
  SecuredDatabase() {
    TFakeSecurity::Users = {{"admin", {"adminpw", "administrators"}},
                            {"clerk", {"clerkpw", "clerks"}}};
    // The clerks get open, read, insert and update on every table but no delete or table-level
    // rights. That is why Delete, create, drop and alter are refused in the privilege test.
    TPrivilegeSet clerks;
    for (uint8_t id :
         {vorpriv::OpenObject, vorpriv::ReadData, vorpriv::InsertData, vorpriv::UpdateData}) {
      clerks.ObjectPrivileges.push_back({vorpriv::ObjectTable, "ALL", id, "ALL", false});
    }
    // On "Secret" the clerks may only open it and read its field ID.
    clerks.ObjectPrivileges.push_back(
        {vorpriv::ObjectTable, "Secret", vorpriv::OpenObject, "ALL", false});
    // The read right on "Secret" names field ID only, so "Pay" ends up hidden and read-only, and
    // the table as a whole cannot be modified.
    clerks.ObjectPrivileges.push_back(
        {vorpriv::ObjectTable, "Secret", vorpriv::ReadData, "ID", false});
    // The group's one system right; the logon test expects SystemPrivileges() to read 1 for this
    // group.
    clerks.SystemPrivileges.push_back({vorpriv::ViewUsers, false});
    TFakeSecurity::Groups = {{"clerks", clerks}};
    TFakeSecurity::LogonCalls = 0;
    // Each connection gets a new TFakeSecurity. The destructor clears this factory and both hooks,
    // so no later test inherits them.
    TVorDataBase::SecurityAccessFactory() = [] { return std::make_unique<TFakeSecurity>(); };
  }
  ~SecuredDatabase() override {
    TVorDataBase::SecurityAccessFactory() = nullptr;
    TVorDataBase::PasswordPrompt() = nullptr;
    TVorDataBase::LogonErrorNotice() = nullptr;
  }

  void LogOnAs(TVorDataBase& db, const std::string& user, const std::string& password,
               const std::string& key = "masterkey") {
    Configure(db, true);
    // The lambda captures user, password and key by value, so it stays valid after LogOnAs
    // returns. It fills in all three answers whenever the connection asks for a login.
    db.BeforeLogin = [=](TVorDataBase&, std::string& u, std::string& p, std::string& k) {
      u = user;
      p = password;
      k = key;
    };
  }
};

// Returns the whole database file as raw bytes, so a test can look for plain text in it. A file
// that cannot be opened yields an empty string.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(SecuredDatabase, LevelsZeroOneAndTwoKeepTheirTablesAndEncipherThem) {
  const std::string marker = "PlainMarkerOfTheTest";
  for (int level = 0; level <= 2; ++level) {
    SCOPED_TRACE(level);
    // Level 0 is created without a master key, levels 1 and 2 with "masterkey". Encryption is
    // expected from level 1 on, and the security manager from level 2.
    CreateFile(level, level > 0 ? "masterkey" : "");
    {
      TVorDataBase db;
      LogOnAs(db, "admin", "adminpw");
      db.Open();
      EXPECT_EQ(db.Encrypted(), level >= 1);
      EXPECT_EQ(db.SecurityActive(), level >= 2);
      TVorTable t;
      t.SetDataBase(&db);
      t.SetTableName("Notes");
      t.FieldDefs().Add("ID", ftInteger);
      t.FieldDefs().Add("Text", ftString, 40);
      t.IndexDefs().Add("ixID", "ID", ixUnique);
      // On levels 1 and 2 the table is created with encStrong, which is why the marker must then
      // be absent from the raw file.
      if (level > 0) t.SetEncryptionLevel(encStrong);
      t.CreateTable();
      t.Open();
      t.InsertRecord({Variant(1), Variant(marker)});
    }
    // The inner block has destroyed the table and the connection before the file is read. The
    // reopened connection must still list one table and return the marker as stored.
    EXPECT_EQ(FileText(FPath).find(marker) == std::string::npos, level > 0);
    TVorDataBase db;
    LogOnAs(db, "admin", "adminpw");
    db.Open();
    TStringList names;
    db.GetTableNames(names, false);
    ASSERT_EQ(names.Count(), 1);
    TVorTable t;
    t.SetDataBase(&db);
    t.SetTableName("Notes");
    t.Open();
    EXPECT_EQ(t.FieldByName("Text")->AsString(), marker);
    EXPECT_EQ(TFakeSecurity::TablesGiven, level >= 2);
    db.Close();
    // The file is removed before the next level creates it again.
    std::remove(FPath.c_str());
  }
}

TEST_F(SecuredDatabase, MasterKeysAreChecked) {
  TVorDataBase creator;
  creator.SetDataBaseName(FPath);
  creator.SetEncrypted(true);
  // Keys of 3, 57 and 0 characters each raise 10015 and leave no file behind. A key of 56
  // characters is accepted and read back unchanged.
  for (const std::string& key : {std::string("abc"), std::string(57, 'k'), std::string()}) {
    creator.SetMasterKey(key);
    EXPECT_EQ(EngineErrorOf([&] { creator.CreateDatabase(); }).Code, 10015) << key.size();
    EXPECT_FALSE(platform::FileExists(FPath));
  }
  creator.SetMasterKey(std::string(56, 'k'));
  creator.CreateDatabase();
  EXPECT_EQ(creator.MasterKey(), std::string(56, 'k'));
  creator.Open();
  EXPECT_TRUE(creator.Connected());
  creator.Close();

  // A wrong key fails, leaves nothing connected and is forgotten.
  TVorDataBase db;
  Configure(db);
  db.SetMasterKey("wrong key");
  EXPECT_NE(EngineErrorOf([&] { db.Open(); }).Code, 0);
  EXPECT_FALSE(db.Connected());
  // The rejected key is cleared. With no PasswordPrompt installed, the next Open therefore has
  // nothing to try and fails with 10015.
  EXPECT_TRUE(db.MasterKey().empty());
  // Without a key and without anybody to ask: a cancelled prompt.
  EXPECT_EQ(EngineErrorOf([&] { db.Open(); }).Code, 10015);
  // The prompt asks for the master key only.
  int asked = -1;
  // The prompt gets the file name without its directory. It sets `asked` to the mode so the test
  // can check that only the master key was requested. Returning true accepts the key it filled in.
  TVorDataBase::PasswordPrompt() = [&](const std::string& file, int mode, std::string& key,
                                       std::string&, std::string&) {
    asked = mode;
    EXPECT_EQ(file, "test.vor");
    key = std::string(56, 'k');
    return true;
  };
  db.Open();
  EXPECT_EQ(asked, vordb::PromptMasterKey);
}

TEST_F(SecuredDatabase, LogonWithoutASecurityManagerOrAnswerFails) {
  CreateFile(2, "masterkey");
  TVorDataBase db;
  Configure(db);
  // Without BeforeLogin or a prompt the logon cannot get a user, so Open fails with 10015. Once
  // BeforeLogin answers but no factory exists, Open raises 8581 with that message instead.
  EXPECT_EQ(EngineErrorOf([&] { db.Open(); }).Code, 10015);
  TVorDataBase::SecurityAccessFactory() = nullptr;
  LogOnAs(db, "admin", "adminpw");
  const EngineError e = EngineErrorOf([&] { db.Open(); });
  EXPECT_EQ(e.Code, 8581);
  EXPECT_NE(e.Message.find("The security manager is not active"), std::string::npos);
  EXPECT_FALSE(db.Connected());
}

TEST_F(SecuredDatabase, LogonStopsAtTheFirstSuccess) {
  CreateFile(2, "masterkey");
  struct Answer {
    std::string User, Password;
    bool Confirm;
  };
  std::vector<Answer> answers;
  std::vector<int> modes;
  int notices = 0;
  // The prompt takes the answers in order and records each mode it was called with. With no
  // answers left, or when Confirm is false, it returns false, which cancels the logon.
  TVorDataBase::PasswordPrompt() = [&](const std::string&, int mode, std::string& key,
                                       std::string& user, std::string& password) {
    modes.push_back(mode);
    if (answers.empty()) return false;
    const Answer a = answers.front();
    answers.erase(answers.begin());
    key = "masterkey";
    user = a.User;
    password = a.Password;
    return a.Confirm;
  };
  TVorDataBase::LogonErrorNotice() = [&](const std::string&) { ++notices; };

  answers = {{"clerk", "clerkpw", true}};
  TVorDataBase db;
  Configure(db);
  db.Open();
  EXPECT_EQ(TFakeSecurity::LogonCalls, 1);
  EXPECT_EQ(modes, std::vector<int>{vordb::PromptBoth});
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(db.Privileges().GroupName, "clerks");
  EXPECT_EQ(db.SystemPrivileges(), 1u);
  db.Close();

  // A wrong password: the given texts are tried once more, then the user is asked again.
  TFakeSecurity::LogonCalls = 0;
  modes.clear();
  answers = {{"clerk", "nope", true}, {"clerk", "clerkpw", true}};
  db.Open();
  // The count of 3 traces as: "nope" from the first answer, the same texts tried again, then
  // "clerkpw" from the second answer. That second answer was asked for in mode PromptUser, after a
  // single error notice.
  EXPECT_EQ(TFakeSecurity::LogonCalls, 3);
  EXPECT_EQ(modes, (std::vector<int>{vordb::PromptBoth, vordb::PromptUser}));
  EXPECT_EQ(notices, 1);
  db.Close();

  // Cancelling the second question gives up.
  answers = {{"clerk", "nope", true}, {"", "", false}};
  EXPECT_EQ(EngineErrorOf([&] { db.Open(); }).Code, 10015);
  EXPECT_FALSE(db.Connected());

  // With BeforeLogin a failed logon fails at once.
  TFakeSecurity::LogonCalls = 0;
  LogOnAs(db, "clerk", "nope");
  // With BeforeLogin set, the prompt is not used. The first 10036 from Logon reaches the caller
  // after one call, and the connection stays closed.
  EXPECT_EQ(EngineErrorOf([&] { db.Open(); }).Code, 10036);
  EXPECT_EQ(TFakeSecurity::LogonCalls, 1);
  EXPECT_FALSE(db.Connected());
}

TEST_F(SecuredDatabase, PrivilegesAreHonoured) {
  CreateFile(2, "masterkey");
  {
    TVorDataBase admin;
    LogOnAs(admin, "admin", "adminpw");
    admin.Open();
    // The admin creates both tables and fills "Secret" before the clerk connects. The clerk's
    // refusals below then test rights rather than missing tables.
    CreateTable(admin, "Open", {{"ID", ftInteger}}, {{"ixID", "ID", ixUnique}});
    CreateTable(admin, "Secret", {{"ID", ftInteger}, {"Pay", ftFloat}}, {{"ixID", "ID", ixUnique}});
    TVorTable t;
    t.SetDataBase(&admin);
    t.SetTableName("Secret");
    t.Open();
    t.InsertRecord({Variant(1), Variant(1000.0)});
    // Administrators may look into the internal tables.
    TVorTable users;
    users.SetDataBase(&admin);
    users.SetTableName("$SYSTBL_SECUSERS");
    users.Open();
    EXPECT_TRUE(users.Active());
  }
  TVorDataBase db;
  LogOnAs(db, "clerk", "clerkpw");
  db.Open();
  ASSERT_TRUE(db.SecurityActive());
  // Neither delete nor create: refused, nothing changed.
  EXPECT_EQ(EngineErrorOf([&] { db.DeleteTable("Open", false); }).Code, 10624);
  EXPECT_TRUE(db.TableExists("Open", false));
  EXPECT_EQ(EngineErrorOf([&] { CreateTable(db, "Mine", {{"ID", ftInteger}}); }).Code, 10624);
  EXPECT_FALSE(db.TableExists("Mine", false));
  // Nor alter: the stored definition stays as it was.
  TTableDef def;
  db.GetTableDef("Open", false, def);
  def.InternalFields().Items(0).SetFieldName("Renamed");
  TRestructureDescription description;
  description.FieldChangeStatus = csDefinitionOnly;
  // The change is only to the definition, yet it is still refused with 10624. The stored field
  // keeps its name, and the refusal leaves the header unlocked.
  EXPECT_EQ(EngineErrorOf([&] { db.UpdateTableDef(def, description); }).Code, 10624);
  TTableDef stored;
  db.GetTableDef("Open", false, stored);
  EXPECT_EQ(stored.InternalFields().Items(0).FieldName(), "ID");
  EXPECT_FALSE(db.HeaderLocked());
  // The internal tables are the connection's.
  for (const char* name : {"$SYSTBL_SECUSERS", "$SYSTBL_SECGROUPS", "$MSTRTBLUSER"}) {
    TVorTable t;
    t.SetDataBase(&db);
    t.SetTableName(name);
    EXPECT_EQ(EngineErrorOf([&] { t.Open(); }).Code, 10624) << name;
  }
  // Table and field rights.
  TVorTable open;
  open.SetDataBase(&db);
  open.SetTableName("Open");
  open.Open();
  // "Open" is covered by the clerk's insert and update rights, so it can be modified. Delete is
  // refused with 10624 and the inserted record remains.
  EXPECT_TRUE(open.CanModify());
  open.InsertRecord({Variant(5)});
  EXPECT_EQ(EngineErrorOf([&] { open.Delete(); }).Code, 10624);
  EXPECT_EQ(open.RecordCount(), 1);
  TVorTable secret;
  secret.SetDataBase(&db);
  secret.SetTableName("Secret");
  secret.Open();
  // With only open and read-on-ID rights, "Secret" cannot be modified, and "Pay" is both hidden
  // and read-only.
  EXPECT_FALSE(secret.CanModify());
  EXPECT_TRUE(secret.FieldByName("ID")->Visible);
  EXPECT_FALSE(secret.FieldByName("Pay")->Visible);
  EXPECT_TRUE(secret.FieldByName("Pay")->ReadOnly);
  // Unknown objects are refused by name.
  EXPECT_EQ(EngineErrorOf([&] {
              // Asking about a table that does not exist raises 8579 instead of answering yes or
              // no.
              db.QueryObjectPrivilegeExists(vorpriv::ObjectTable, "Nope", vorpriv::OpenObjectBit);
            }).Code,
            8579);
}

}  // namespace

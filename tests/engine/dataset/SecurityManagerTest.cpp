// The security manager on a secured database: the first logon makes the administrator, the
// stored digest admits later logons, names are checked, and a user without a privilege is
// refused what it guards while one who was granted it may.
#include "engine/dataset/SecurityManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ConnTestSupport.h"
#include "platform/data/Field.h"

namespace {

using namespace conn_test;

constexpr const char* MasterKey = "masterkey";
constexpr const char* AdminPassword = "Adm1n-Secret";

class SecurityManagerTest : public DiskDatabaseTest {
 protected:
  SecurityManagerTest() {
    TVorDataBase::SecurityAccessFactory() = [] { return std::make_unique<TSecurityManager>(); };
    CreateFile(2, MasterKey);
  }

  // Connects db exclusively as the user.
  void Connect(TVorDataBase& db, const std::string& user, const std::string& password) {
    Configure(db, true);
    db.BeforeLogin = [=](TVorDataBase&, std::string& u, std::string& p, std::string& k) {
      u = user;
      p = password;
      k = MasterKey;
    };
    db.Open();
  }

  static TSecurityManager& Manager(TVorDataBase& db) {
    auto* manager = dynamic_cast<TSecurityManager*>(db.SecurityManager());
    EXPECT_NE(manager, nullptr);
    return *manager;
  }

  int LogonError(const std::string& user, const std::string& password) {
    TVorDataBase db;
    return EngineErrorOf([&] { Connect(db, user, password); }).Code;
  }
};

TEST_F(SecurityManagerTest, FirstLogonMakesTheAdministratorWithThePasswordTyped) {
  EXPECT_EQ(LogonError("someone", "x"), 10036);
  EXPECT_EQ(LogonError("administrator", ""), 10036);
  {
    TVorDataBase db;
    Connect(db, "administrator", AdminPassword);
    EXPECT_EQ(db.Privileges().GroupName, "administrators");
    EXPECT_EQ(db.Privileges().ObjectPrivileges.size(), 8u);
    EXPECT_EQ(db.Privileges().SystemPrivileges.size(), 4u);
    EXPECT_EQ(db.SystemPrivileges(), 1u | 2u | 8u | 16u);
    EXPECT_TRUE(Manager(db).LoggedOn());
  }
  EXPECT_EQ(LogonError("administrator", AdminPassword), 0);
  EXPECT_EQ(LogonError("Administrator", AdminPassword), 0);
  EXPECT_EQ(LogonError("administrator", "wrong"), 10036);
  EXPECT_EQ(LogonError("administrator", ""), 10036);
  EXPECT_EQ(LogonError("nobody", AdminPassword), 10036);
  // Neither a password nor the master key ever reaches the engine's log.
  for (const std::string& line : EngineLogger().LinesSnapshot()) {
    EXPECT_EQ(line.find(AdminPassword), std::string::npos) << line;
    EXPECT_EQ(line.find(MasterKey), std::string::npos) << line;
  }
}

TEST_F(SecurityManagerTest, GroupAndUserNames) {
  TVorDataBase db;
  Connect(db, "administrator", AdminPassword);
  TSecurityManager& manager = Manager(db);
  struct Case {
    std::function<void()> Action;
    int Code;
  };
  const Case cases[] = {
      {[&] { manager.AddGroup("g"); }, 9605},
      {[&] { manager.AddGroup(std::string(31, 'g')); }, 9605},
      {[&] { manager.AddGroup(std::string(30, 'g')); }, 0},
      {[&] { manager.AddGroup("clerks"); }, 0},
      {[&] { manager.AddGroup("CLERKS"); }, 8580},
      {[&] { manager.AddUser("u", "pw", "clerks"); }, 9605},
      {[&] { manager.AddUser(std::string(31, 'u'), "pw", "clerks"); }, 9605},
      {[&] { manager.AddUser("clerk", "pw", "nosuchgroup"); }, 8579},
      {[&] { manager.AddUser("clerk", "pw", "clerks"); }, 0},
      {[&] { manager.AddUser("Clerk", "pw", "clerks"); }, 8580},
      {[&] { manager.GetGroupIDFromName("nosuchgroup"); }, 8579},
      {[&] { manager.GetGroupNameFromID(9999); }, 8579},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(EngineErrorOf(cases[i].Action).Code, cases[i].Code) << "case " << i;
  }
  EXPECT_EQ(manager.GetGroupNameFromID(manager.GetGroupIDFromName("clerks")), "clerks");
}

// Each operation is refused to a user of "clerks" until the group holds its privilege.
TEST_F(SecurityManagerTest, OperationsNeedTheirPrivileges) {
  {
    TVorDataBase db;
    Connect(db, "administrator", AdminPassword);
    TSecurityManager& manager = Manager(db);
    manager.AddGroup("clerks");
    manager.AddUser("clerk", "clerkpw", "clerks");
    for (const char* name : {"Plain", "Doomed", "Secret"}) {
      CreateTable(db, name, {{"ID", ftInteger}, {"Text", ftString, 20}},
                  {{"ixID", "ID", ixUnique}});
    }
    // Open and read "Plain" and only read the field ID of "Secret".
    manager.GrantObjectPrivilege("clerks", "Plain", vorpriv::OpenObject, "ALL");
    manager.GrantObjectPrivilege("clerks", "Secret", vorpriv::ReadData, "ID");
  }
  struct Case {
    const char* What;
    std::function<void(TVorDataBase&)> Action;
    std::function<void(TSecurityManager&)> Grant;
  };
  const auto openTable = [](const char* name) {
    return [name](TVorDataBase& db) {
      TVorTable t;
      t.SetDataBase(&db);
      t.SetTableName(name);
      t.Open();
    };
  };
  const Case cases[] = {
      {"open", openTable("Secret"),
       [](TSecurityManager& m) {
         m.GrantObjectPrivilege("clerks", "Secret", vorpriv::OpenObject, "ALL");
       }},
      {"delete", [](TVorDataBase& db) { db.DeleteTable("Doomed", false); },
       [](TSecurityManager& m) {
         m.GrantObjectPrivilege("clerks", "Doomed", vorpriv::DeleteObject, "ALL");
       }},
      {"create",
       [](TVorDataBase& db) {
         CreateTable(db, "Fresh", {{"ID", ftInteger}});
       },
       [](TSecurityManager& m) {
         m.GrantObjectPrivilege("clerks", "ALL", vorpriv::CreateObject, "ALL");
       }},
      {"alter",
       [](TVorDataBase& db) {
         TVorTable t;
         t.SetDataBase(&db);
         t.SetTableName("Plain");
         t.RestructureIndexDefs().AddIndexDef("ixText", "Text", 0);
         t.RestructureTable();
       },
       [](TSecurityManager& m) {
         m.GrantObjectPrivilege("clerks", "Plain", vorpriv::AlterObject, "ALL");
       }},
      {"edit groups", [](TVorDataBase& db) { Manager(db).AddGroup("cooks"); },
       [](TSecurityManager& m) { m.GrantSystemPrivilege("clerks", vorpriv::EditGroups); }},
      {"edit users", [](TVorDataBase& db) { Manager(db).AddUser("cook", "pw", "clerks"); },
       [](TSecurityManager& m) { m.GrantSystemPrivilege("clerks", vorpriv::EditUsers); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    {
      TVorDataBase db;
      Connect(db, "clerk", "clerkpw");
      EXPECT_EQ(EngineErrorOf([&] { c.Action(db); }).Code, 10624);
      EXPECT_EQ(EngineErrorOf([&] { c.Grant(Manager(db)); }).Code, 10624);
    }
    {
      TVorDataBase db;
      Connect(db, "administrator", AdminPassword);
      c.Grant(Manager(db));
    }
    TVorDataBase db;
    Connect(db, "clerk", "clerkpw");
    EXPECT_EQ(EngineErrorOf([&] { c.Action(db); }).Code, 0);
  }

  TVorDataBase db;
  Connect(db, "clerk", "clerkpw");
  TPrivileges secret;
  secret.GroupName = "clerks";
  Manager(db).GetPrivileges(vorpriv::ObjectTable, "Secret", secret);
  const TObjectPrivilege* read =
      secret.FindObjectPrivilege(vorpriv::ObjectTable, "Secret", vorpriv::ReadData);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Fields, "ID");
  EXPECT_NE(secret.FindObjectPrivilege(vorpriv::ObjectTable, "Secret", vorpriv::OpenObject),
            nullptr);
  EXPECT_EQ(secret.FindObjectPrivilege(vorpriv::ObjectTable, "Secret", vorpriv::UpdateData),
            nullptr);
  // Another group's privileges need "View groups".
  TPrivileges admins;
  admins.GroupName = "administrators";
  EXPECT_EQ(
      EngineErrorOf([&] { Manager(db).GetPrivileges(vorpriv::ObjectTable, "", admins); }).Code,
      10624);
}

// A read-only connection cannot store the administrator of a new secured database: the
// first logon through it is refused, clearly, and stores nothing.
TEST_F(SecurityManagerTest, FirstLogonThroughAReadOnlyConnectionIsRefused) {
  const auto readOnlyLogon = [&](const std::string& password) {
    TVorDataBase db;
    db.SetReadOnly(true);
    return EngineErrorOf([&] { Connect(db, "administrator", password); });
  };
  const EngineError refused = readOnlyLogon(AdminPassword);
  EXPECT_EQ(refused.Code, 10501);
  EXPECT_NE(refused.Message.find("no administrator yet"), std::string::npos) << refused.Message;
  // Nothing was stored: the first writable logon still makes the administrator, with its own
  // password, which the read-only connection then needs.
  {
    TVorDataBase db;
    Connect(db, "administrator", "Other-Secret");
  }
  EXPECT_EQ(readOnlyLogon(AdminPassword).Code, 10036);
  EXPECT_EQ(readOnlyLogon("Other-Secret").Code, 0);
}

// A restructure that copies records reads them from a copy of the file through a second
// connection: that one goes on as the user who asked, without a second logon, and a user
// with the right to alter the table needs no right to insert into it.
TEST_F(SecurityManagerTest, RebuildReadsTheCopyAsTheSameUser) {
  {
    TVorDataBase db;
    Connect(db, "administrator", AdminPassword);
    TSecurityManager& manager = Manager(db);
    manager.AddGroup("clerks");
    manager.AddUser("clerk", "clerkpw", "clerks");
    CreateTable(db, "Plain", {{"ID", ftInteger}, {"Text", ftString, 20}, {"Memo", ftMemo}},
                {{"ixID", "ID", ixUnique}});
    TVorTable t;
    t.SetDataBase(&db);
    t.SetTableName("Plain");
    t.Open();
    for (int i = 1; i <= 5; ++i) {
      t.InsertRecord({Variant(i), Variant("text " + std::to_string(i)),
                      Variant(std::string(static_cast<size_t>(i) * 900, 'm'))});
    }
    manager.GrantObjectPrivilege("clerks", "Plain", vorpriv::OpenObject, "ALL");
    manager.GrantObjectPrivilege("clerks", "Plain", vorpriv::AlterObject, "ALL");
  }
  const struct {
    const char* User;
    const char* Password;
    const char* Field;
  } cases[] = {{"administrator", AdminPassword, "Extra1"}, {"clerk", "clerkpw", "Extra2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.User);
    TVorDataBase db;
    Connect(db, c.User, c.Password);
    // Nobody could answer a second logon.
    db.BeforeLogin = nullptr;
    TVorTable t;
    t.SetDataBase(&db);
    t.SetTableName("Plain");
    t.RestructureFieldDefs().AddFieldDef(c.Field, ftInteger, 0);
    EXPECT_EQ(t.RestructureTable(), 0);
  }
  TVorDataBase db;
  Connect(db, "administrator", AdminPassword);
  TVorTable t;
  t.SetDataBase(&db);
  t.SetTableName("Plain");
  t.Open();
  EXPECT_EQ(t.FieldDefs().Count(), 5);
  int count = 0;
  for (t.First(); !t.Eof(); t.Next()) {
    ++count;
    const int id = t.FieldByName("ID")->AsInteger();
    EXPECT_EQ(t.FieldByName("Text")->AsString(), "text " + std::to_string(id));
    EXPECT_EQ(t.FieldByName("Memo")->AsString().size(), static_cast<size_t>(id) * 900);
  }
  EXPECT_EQ(count, 5);
  t.Close();

  // Only the copy the connection made itself is trusted: any other file asks for a logon,
  // and here nobody answers.
  const std::string own = FDir / "own.vor";
  const std::string foreign = FDir / "foreign.vor";
  db.CopyDatabase(own, true);
  std::filesystem::copy_file(own, foreign);
  db.BeforeLogin = nullptr;
  EXPECT_EQ(EngineErrorOf([&] { db.RebuildTable("Plain", foreign, nullptr); }).Code, 10015);
  EXPECT_EQ(db.RebuildTable("Plain", own, nullptr), 0);
  t.Open();
  EXPECT_EQ(t.RecordCount(), 5);
}

}  // namespace

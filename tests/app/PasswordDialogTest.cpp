// The logon dialog: its form, the boxes each mode enables, and what OK and Cancel give back;
// and a secured database logged on to through it.
#include "app/PasswordDialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "AppTestSupport.h"
#include "engine/dataset/VorDataBase.h"

namespace {

class PasswordDialogTest : public ::testing::Test {
 protected:
  // Touches the shared application so that the dialogs are built only while it exists.
  PasswordDialogTest() { TestApp(); }
  // Clears the runner so that no later test calls a lambda that captured this test's locals.
  ~PasswordDialogTest() override { SetPasswordDialogRunner(nullptr); }
};

TEST_F(PasswordDialogTest, Form) {
  TVorPasswordDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Enter password");
  EXPECT_EQ(dialog.size(), QSize(329, 159));
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  EXPECT_EQ(dialog.lblMasterKey->text(), "Database Password:");
  EXPECT_EQ(dialog.lblUsername->text(), "User name:");
  EXPECT_EQ(dialog.lblPassword->text(), "User Password:");
  EXPECT_EQ(dialog.ebMasterKey->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog.ebPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog.ebUsername->echoMode(), QLineEdit::Normal);
  // Each box must cut a 50-character text down to its 40-character limit.
  for (QLineEdit* box : {dialog.ebMasterKey, dialog.ebUsername, dialog.ebPassword}) {
    EXPECT_EQ(box->maxLength(), 40);
    box->setText(QString(50, 'x'));
    EXPECT_EQ(box->text().size(), 40);
  }
  EXPECT_EQ(dialog.OKButton->text(), "&OK");
  EXPECT_TRUE(dialog.OKButton->isDefault());
  EXPECT_EQ(dialog.CancelButton->text(), "Cancel");
}

TEST_F(PasswordDialogTest, BoxesByModeAndTheTextsGivenBack) {
  struct Case {
    int Mode;
    bool Key;
    bool User;
  };
  // Mode 1 enables only the key box, mode 2 only user name and password, and mode 3 all three.
  for (const Case c : {Case{1, true, false}, Case{2, false, true}, Case{3, true, true}}) {
    SCOPED_TRACE(c.Mode);
    for (bool ok : {true, false}) {
      // The runner stands in for the modal run. It checks the dialog, types new texts, presses one
      // button and returns the dialog's result, which becomes the outcome of ShowPasswordDialog.
      SetPasswordDialogRunner([&](TVorPasswordDialog& d) {
        // The title carries only the file name of the path passed below.
        EXPECT_EQ(d.windowTitle(), "Database Login - ox.vor");
        EXPECT_EQ(d.ebMasterKey->isEnabled(), c.Key);
        EXPECT_EQ(d.ebUsername->isEnabled(), c.User);
        EXPECT_EQ(d.ebPassword->isEnabled(), c.User);
        // Focus goes to the key box when it is enabled, otherwise to the password box. The cast
        // gives both branches one type.
        EXPECT_EQ(d.InitialFocus(), c.Key ? static_cast<QWidget*>(d.ebMasterKey) : d.ebPassword);
        // The dialog starts out showing the user name passed in.
        EXPECT_EQ(d.ebUsername->text(), "old user");
        d.ebMasterKey->setText("new key");
        d.ebUsername->setText("new user");
        d.ebPassword->setText("new password");
        (ok ? d.OKButton : d.CancelButton)->click();
        return d.result();
      });
      std::string key = "old key";
      std::string user = "old user";
      std::string password = "old password";
      EXPECT_EQ(ShowPasswordDialog("/data/dir/ox.vor", c.Mode, key, user, password), ok);
      // The texts are written back only on OK. Cancel leaves all three strings as they were passed
      // in.
      EXPECT_EQ(key, ok ? "new key" : "old key");
      EXPECT_EQ(user, ok ? "new user" : "old user");
      EXPECT_EQ(password, ok ? "new password" : "old password");
    }
  }
}

TEST_F(PasswordDialogTest, SecuredDatabaseLogsOnThroughTheDialog) {
  test_support::ScratchDir dir;
  const std::string path = dir / "secure.vor";
  {
    TVorDataBase creator;
    creator.SetDataBaseName(path);
    creator.SetSecurityEnabled(true);
    creator.SetMasterKey("masterkey");
    creator.CreateDatabase();
  }
  // After this, opening a secured database asks through the dialog, whose run the runner below
  // replaces.
  InstallLogonDialogs();
  // Any message box raised during logon is recorded instead of shown.
  RecordedBoxes boxes;
  std::vector<int> modes;
  SetPasswordDialogRunner([&](TVorPasswordDialog& d) {
    modes.push_back(d.ebMasterKey->isEnabled() ? 1 : 0);
    d.ebMasterKey->setText("masterkey");
    d.ebUsername->setText("administrator");
    d.ebPassword->setText("first-password");
    d.OKButton->click();
    return d.result();
  });
  TVorDataBase db;
  db.SetDataBaseName(path);
  db.Open();
  EXPECT_TRUE(db.Connected());
  // Logging on as the administrator gives the administrators group.
  EXPECT_EQ(db.Privileges().GroupName, "administrators");
  db.Close();
  // Resets the connection's static hooks so that later tests opening databases never reach the
  // dialog.
  TVorDataBase::PasswordPrompt() = nullptr;
  TVorDataBase::LogonErrorNotice() = nullptr;
}

}  // namespace

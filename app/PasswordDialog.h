// The logon dialog of encrypted and secured databases: the master key, and user name and
// password, each in a box of at most 40 characters (the secret ones masked). The engine asks
// through TVorDataBase::PasswordPrompt, which InstallLogonDialogs points here; the engine
// itself knows nothing of Qt.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TVorPasswordDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TVorPasswordDialog(QWidget* parent = nullptr);

  // Mode bit 1 enables the master-key box, bit 2 the user-name and password boxes; the
  // focus goes to the master key when it is asked for, else to the password.
  void SetMode(int mode);
  QWidget* InitialFocus() const { return FInitialFocus; }

  QLabel* lblMasterKey;
  QLabel* lblUsername;
  QLabel* lblPassword;
  QLineEdit* ebMasterKey;
  QLineEdit* ebUsername;
  QLineEdit* ebPassword;
  QPushButton* OKButton;
  QPushButton* CancelButton;

 private:
  QWidget* FInitialFocus = nullptr;
};

constexpr int PasswordBoxMaxLength = 40;

// Shows the dialog for the database file (its name without directory in the caption),
// preset with the texts given. OK copies the three texts back and returns true; Cancel
// returns false and changes nothing. Texts are Windows-1250.
bool ShowPasswordDialog(const std::string& databaseFileName, int mode, std::string& masterKey,
                        std::string& userName, std::string& password);

// Replaces the modal run of the dialog (tests drive it offscreen): given the set-up dialog,
// returns its result (QDialog::Accepted or Rejected). Empty: the dialog runs modally.
using TPasswordDialogRunner = std::function<int(TVorPasswordDialog&)>;
void SetPasswordDialogRunner(TPasswordDialogRunner runner);

// Makes the dialog the engine's logon prompt and failed logons appear in an error box.
void InstallLogonDialogs();

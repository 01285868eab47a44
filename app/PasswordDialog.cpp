/*
 * Builds the logon dialog with fixed geometry. SetMode enables the boxes from the mode bits.
 * ShowPasswordDialog presets the texts, runs the dialog either modally or through an installed
 * runner, and reads the texts back. Texts are converted between the engine's Windows-1250 strings
 * and Qt's UTF-8 both ways. InstallLogonDialogs connects ShowPasswordDialog and an error box to
 * the engine's hooks.
 */
#include "app/PasswordDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "app/MessageBoxes.h"
#include "engine/dataset/VorDataBase.h"
#include "platform/CodePage.h"

namespace {

constexpr int ClientWidth = 329;
constexpr int ClientHeight = 159;

// A function-local static, so SetPasswordDialogRunner and ShowPasswordDialog share one runner. It
// stays empty until a runner is set.
TPasswordDialogRunner& Runner() {
  static TPasswordDialogRunner runner;
  return runner;
}

QString ToQt(const std::string& text) {
  return QString::fromStdString(platform::Cp1250ToUtf8(text));
}

std::string FromQt(const QString& text) {
  return platform::Utf8ToCp1250(text.toStdString());
}

// Cuts at the last slash or backslash: "/data/menu.vor" gives "menu.vor". A path without a
// separator comes back unchanged.
std::string FileNameOnly(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TVorPasswordDialog::TVorPasswordDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle("Enter password");
  setFixedSize(ClientWidth, ClientHeight);
  // Labels sit at x 12 and boxes at x 148 on the same row tops (16, 48, 80), so each label lines
  // up left of its box.
  const auto label = [this](const char* name, const char* text, int top) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    l->setGeometry(12, top, 130, 21);
    return l;
  };
  const auto box = [this](const char* name, bool masked, int top) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setMaxLength(PasswordBoxMaxLength);
    if (masked) e->setEchoMode(QLineEdit::Password);
    e->setGeometry(148, top, 169, 21);
    return e;
  };
  lblMasterKey = label("lblMasterKey", "Database Password:", 16);
  lblUsername = label("lblUsername", "User name:", 48);
  lblPassword = label("lblPassword", "User Password:", 80);
  ebMasterKey = box("ebMasterKey", true, 16);
  ebUsername = box("ebUsername", false, 48);
  ebPassword = box("ebPassword", true, 80);
  lblMasterKey->setBuddy(ebMasterKey);
  lblUsername->setBuddy(ebUsername);
  lblPassword->setBuddy(ebPassword);
  OKButton = new QPushButton("&OK", this);
  OKButton->setObjectName("OKButton");
  // As the default button, OK is the one that Enter triggers.
  OKButton->setDefault(true);
  OKButton->setGeometry(160, 120, 75, 25);
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setGeometry(242, 120, 75, 25);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TVorPasswordDialog::SetMode(int mode) {
  // The two bits are tested separately, so a mode can ask for the key, the user, both or neither.
  const bool key = (mode & vordb::PromptMasterKey) != 0;
  const bool user = (mode & vordb::PromptUser) != 0;
  const auto enable = [this](QLineEdit* e, bool on) {
    e->setEnabled(on);
    QPalette palette = e->palette();
    // A box that takes no input looks like the dialog around it.
    palette.setColor(QPalette::Base, on ? this->palette().color(QPalette::Base)
                                        : this->palette().color(QPalette::Window));
    e->setPalette(palette);
  };
  enable(ebMasterKey, key);
  enable(ebUsername, user);
  enable(ebPassword, user);
  // Without the master-key bit, focus goes to the password box whatever the user bit says.
  FInitialFocus = key ? static_cast<QWidget*>(ebMasterKey) : ebPassword;
  FInitialFocus->setFocus();
}

bool ShowPasswordDialog(const std::string& databaseFileName, int mode, std::string& masterKey,
                        std::string& userName, std::string& password) {
  TVorPasswordDialog dialog;
  dialog.setWindowTitle("Database Login - " + ToQt(FileNameOnly(databaseFileName)));
  dialog.ebMasterKey->setText(ToQt(masterKey));
  dialog.ebUsername->setText(ToQt(userName));
  dialog.ebPassword->setText(ToQt(password));
  dialog.SetMode(mode);
  const TPasswordDialogRunner& runner = Runner();
  // An installed runner replaces exec(), so tests get a result without a modal loop.
  const int result = runner ? runner(dialog) : dialog.exec();
  // The out-parameters are assigned only after this check, so Cancel leaves the caller's strings
  // exactly as they were passed in.
  if (result != QDialog::Accepted) return false;
  masterKey = FromQt(dialog.ebMasterKey->text());
  userName = FromQt(dialog.ebUsername->text());
  password = FromQt(dialog.ebPassword->text());
  return true;
}

void SetPasswordDialogRunner(TPasswordDialogRunner runner) {
  Runner() = std::move(runner);
}

void InstallLogonDialogs() {
  // The engine reaches the dialog only through these hooks, so this must run before any database
  // needing a logon is opened.
  TVorDataBase::PasswordPrompt() = &ShowPasswordDialog;
  TVorDataBase::LogonErrorNotice() = [](const std::string& message) {
    MessageBoxes().Error(message);
  };
}

/*
 * Runs the program's start-up sequence. It checks that the log book exists, starts a fresh log
 * file and loads the captions. It then creates the main window, publishes it through PagesDlg,
 * runs the main loop and saves the captions when the loop returns. A first argument of "transfer"
 * runs the import first and reports when it is done. AppException logs any exception that escapes
 * an event handler, shows it to the user and ends the application.
 */
#include "app/Application.h"

#include <memory>

#include "app/AppInfo.h"
#include "app/Captions.h"
#include "app/LogBook.h"
#include "app/MessageBoxes.h"
#include "app/OxApplication.h"
#include "app/PagesDlg.h"
#include "app/Transfer.h"
#include "platform/Exception.h"
#include "platform/File.h"
#include "platform/SystemInfo.h"

namespace {

// Placeholder for the data module, which does not exist yet: the start-up sequence already
// has its step, and nothing is created.
void CreateDataModul() {}

// Placeholder for the dish dialogs (frmDanie, frmLadujDanie, Frm_Przepis, created hidden),
// which do not exist yet.
void CreateDialogs() {}

// Compares the first argument without regard to ASCII case, so "Transfer" and "TRANSFER" both
// match. With no arguments the run is a normal one.
bool IsTransferRun(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  std::string first = args.front();
  for (char& c : first)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return first == "transfer";
}

}  // namespace

int RunApplication(TOxApplication& app, const std::vector<std::string>& args) {
  if (!LogBook) throw Exception("LogBook does not exist.");
  TLogBook& log = *LogBook;
  log.SetFileName(LogBookFileName);
  // The old log is deleted before the header is written, so each run's log holds only that run.
  if (platform::FileExists(LogBookFileName)) platform::DeleteFile(LogBookFileName);
  log.WriteHeader();
  log.LogFmt("Application path: %s", {platform::ExecutableDirectory()}, llLog);

  log.Log("Load Captions", llLog);
  LoadCaptions();

  log.Log("Create MainForm", llLog);
  auto mainForm = std::make_unique<TPagesDlg>();
  // The unique_ptr keeps ownership; the global only points at the window it holds.
  PagesDlg = mainForm.get();

  log.Log("Create DataModul", llLog);
  CreateDataModul();
  CreateDialogs();

  if (IsTransferRun(args)) {
    log.Log("Transfer begin...", llLog);
    RunTransfer();
    log.Log("Transfer finished.", llLog);
    MessageBoxes().ShowMessage("Transfer finished.");
    log.WriteFooter();
    app.Terminate();
  }

  app.Run(*mainForm);

  log.Log("Save Captions", llLog);
  SaveCaptions();
  log.WriteFooter();
  return 0;
}

// Logs at error level only when the log book still exists. It ends through the application object
// when there is one, otherwise through QCoreApplication::exit(0).
void AppException(QObject* /*sender*/, const std::exception& e) {
  if (LogBook) LogBook->Log(e.what(), llError);
  MessageBoxes().ShowMessage(e.what());
  if (TOxApplication* app = TOxApplication::Instance()) {
    app->Terminate();
  } else {
    QCoreApplication::exit(0);
  }
}

// Linked into every test program: syncs report success without reaching the disk. A sync only
// matters when the machine loses power, which no test lives through; the power-loss tests
// model syncs themselves (PowerLossSimulator), and a commit's several syncs would otherwise
// make every test that posts outside a transaction wait for the disk.
#include "platform/File.h"

namespace {

class TNoDiskSyncs : public platform::FileChangeObserver {
 public:
  platform::ChangeAction Create(const std::string&) override { return Proceed(); }
  platform::ChangeAction Write(const std::string&, uint64_t, const void*, size_t) override {
    return Proceed();
  }
  platform::ChangeAction Resize(const std::string&, uint64_t) override { return Proceed(); }
  platform::ChangeAction Sync(const std::string&) override { return platform::ChangeAction::Skip; }
  platform::ChangeAction SyncDirectory(const std::string&) override {
    return platform::ChangeAction::Skip;
  }
  platform::ChangeAction Remove(const std::string&) override { return Proceed(); }

 private:
  static platform::ChangeAction Proceed() { return platform::ChangeAction::Proceed; }
};

TNoDiskSyncs NoDiskSyncs;
[[maybe_unused]] const bool Installed = (platform::SetFileChangeObserver(&NoDiskSyncs), true);

}  // namespace

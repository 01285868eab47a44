/*
 * Checks three things: that ClassName reports the dynamic type without its namespace, and that
 * AssertFailed and VOR_ASSERT throw EAssertionFailed with the text "check (unit, line N)". It also
 * checks that TComponent free notifications run in both directions and can be withdrawn.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Object.h"

namespace outer::inner {
// Empty classes in a nested namespace, so ClassName has a namespace to drop.
class TDiskMgr : public TObject {};
template <typename T>
class THolder : public TObject {};
}  // namespace outer::inner

namespace {

class TLocalTable : public TComponent {};

TEST(ObjectTest, ClassNameIsTheUnqualifiedDynamicType) {
  outer::inner::TDiskMgr disk;
  // Called through a base reference, so the name must come from the object's dynamic type.
  const TObject& asBase = disk;
  EXPECT_EQ(asBase.ClassName(), "TDiskMgr");
  TLocalTable table;
  EXPECT_EQ(static_cast<const TObject&>(table).ClassName(), "TLocalTable");
  EXPECT_EQ(TComponent().ClassName(), "TComponent");
  // Template arguments keep their qualifiers; only the outer name loses its namespace.
  EXPECT_EQ(outer::inner::THolder<outer::inner::TDiskMgr>().ClassName(),
            "THolder<outer::inner::TDiskMgr>");
}

TEST(ExceptionTest, AssertionFailureNamesCheckUnitAndLine) {
  try {
    AssertFailed("PageSize > 0", "vorDisk", 123);
    FAIL() << "no exception";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), "PageSize > 0 (vorDisk, line 123)");
    EXPECT_STREQ(e.what(), "PageSize > 0 (vorDisk, line 123)");
  }
  int line = 0;
  try {
    // __LINE__ + 1 is the line of the VOR_ASSERT below, which the macro is expected to put in the
    // message.
    line = __LINE__ + 1;
    VOR_ASSERT(1 + 1 == 3, "sum", "vorCommon");
    FAIL() << "no exception";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), "sum (vorCommon, line " + std::to_string(line) + ")");
  }
  // A true condition throws nothing.
  EXPECT_NO_THROW(VOR_ASSERT(true, "never", "vorCommon"));
}

}  // namespace

TEST(ComponentTest, FreeNotificationWorksBothWays) {
  // Addresses only: the components they named are gone.
  struct TWatcher : TComponent {
    // Kept as integers because the notified components are already destroyed and must not be used.
    std::vector<uintptr_t> Gone;
    void Notification(TComponent* c, TOperation op) override {
      if (op == opRemove) Gone.push_back(reinterpret_cast<uintptr_t>(c));
    }
  };
  TWatcher watcher;
  auto first = std::make_unique<TWatcher>();
  auto second = std::make_unique<TWatcher>();
  watcher.FreeNotification(first.get());
  // The repeated registration yields one notification: Gone holds a single address once first is
  // destroyed.
  watcher.FreeNotification(first.get());  // twice is once
  watcher.FreeNotification(second.get());
  // Cast to TComponent* first so the address matches the pointer that Notification receives.
  const auto firstAddress = reinterpret_cast<uintptr_t>(static_cast<TComponent*>(first.get()));
  first.reset();
  EXPECT_EQ(watcher.Gone, std::vector<uintptr_t>{firstAddress});
  // Withdrawn before destruction, so destroying second adds nothing to Gone.
  watcher.RemoveFreeNotification(second.get());
  second.reset();
  EXPECT_EQ(watcher.Gone.size(), 1u);
  auto outlives = std::make_unique<TWatcher>();
  {
    TWatcher shortLived;
    // Here the short-lived component is the one watched; its destruction notifies outlives, and
    // the link must be dropped on both sides.
    outlives->FreeNotification(&shortLived);
  }
  EXPECT_EQ(outlives->Gone.size(), 1u);
  outlives.reset();  // must not reach the component that is gone
}

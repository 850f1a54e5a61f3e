// Whole update runs through the module (loaded as a host loads it), the
// version updater and the real background downloader beside this program.
#include <gtest/gtest.h>

#include "BackgroundFlows.h"
#include "TestFiles.h"

namespace {

// With the default scenario the downloader obeys the request to leave. A count of zero for
// downloadedAgain, together with staged equal to filesToStage, shows that the update took what was
// already staged instead of fetching it a second time.
TEST(UpdateWithBackgroundDownloader, ItLeavesOnRequestAndTheUpdateInstallsWhatItStaged) {
  TempDirectory temp;
  BkgUpdateReport report;
  ASSERT_TRUE(RunUpdateWithBkgDownloader(temp.path(), BkgUpdateScenario(), &report)) << ToUtf8(report.error);
  EXPECT_EQ(report.staged, report.filesToStage);
  EXPECT_TRUE(report.updated) << ToUtf8(report.versionBefore) << " -> " << ToUtf8(report.versionAfter);
  EXPECT_TRUE(report.leftOnRequest);
  EXPECT_GE(report.tookMs, 0);
  // The upper bound keeps the figure well under the 3 s wait, so a slow or forced exit cannot pass
  // as a prompt one.
  EXPECT_LT(report.tookMs, 1000);
  EXPECT_EQ(report.downloadedAgain, 0);
}

// A true left beside a false leftOnRequest tells a process that was ended by force from one that
// obeyed, and the update has to install in both cases.
TEST(UpdateWithBackgroundDownloader, OneIgnoringTheRequestIsTerminatedAndTheUpdateStillInstalls) {
  TempDirectory temp;
  BkgUpdateReport report;
  BkgUpdateScenario scenario;
  scenario.ignoreExitRequest = true;
  ASSERT_TRUE(RunUpdateWithBkgDownloader(temp.path(), scenario, &report)) << ToUtf8(report.error);
  EXPECT_TRUE(report.updated);
  EXPECT_TRUE(report.left);
  EXPECT_FALSE(report.leftOnRequest);
  EXPECT_EQ(report.downloadedAgain, 0);
}

TEST(UpdateWithBackgroundDownloader, StartedWhileItIsMidFileTheUpdateStillInstallsAndItLeaves) {
  TempDirectory temp;
  BkgUpdateScenario scenario;
  scenario.startWhileDownloading = true;
  BkgUpdateReport report;
  ASSERT_TRUE(RunUpdateWithBkgDownloader(temp.path(), scenario, &report)) << ToUtf8(report.error);
  EXPECT_TRUE(report.updated) << "its part file must not stand in the updater's way";
  EXPECT_TRUE(report.leftOnRequest);
}

// One list request is enough for the whole interface: refreshed must reach uiFiles without the
// list being fetched again for each file.
TEST(UpdateWithFreshUi, GameTenRefreshesItsInterfaceThroughTheList) {
  TempDirectory temp;
  FreshUiUpdateReport report;
  ASSERT_TRUE(RunUpdateWithFreshUi(temp.path(), 10, &report)) << ToUtf8(report.error);
  EXPECT_TRUE(report.updated);
  EXPECT_EQ(report.refreshed, report.uiFiles);
  EXPECT_EQ(report.listRequests, 1);
  EXPECT_TRUE(report.newFolderGone);
}

// Zero list requests is the stricter half of this check, since it shows the list was not even
// asked for.
TEST(UpdateWithFreshUi, AnotherGameLeavesItsInterfaceAlone) {
  TempDirectory temp;
  FreshUiUpdateReport report;
  ASSERT_TRUE(RunUpdateWithFreshUi(temp.path(), 7, &report)) << ToUtf8(report.error);
  EXPECT_TRUE(report.updated);
  EXPECT_EQ(report.refreshed, 0u);
  EXPECT_EQ(report.listRequests, 0);
}

}  // namespace

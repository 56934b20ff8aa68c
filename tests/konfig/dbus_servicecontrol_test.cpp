// Service control of vekkonfig against the stand-in service manager on a
// private bus.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <chrono>
#include <functional>
#include <signal.h>

#include "konfig/mdlservices.h"
#include "konfig/systemdcontrol.h"
#include "support/servicemanager.h"
#include "support/scopedenv.h"

using namespace vek::konfig;
using vektest::ServiceManagerStandin;
using vektest::StandinUnit;

namespace {

class ServiceControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // In each entry the number delays a started unit's step to "active" in milliseconds, and the
    // flag after it makes the manager refuse the start.
    manager_ = new ServiceManagerStandin({
        {"stopped", vektest::SleepingExec(), 0, false},
        {"slow", vektest::SleepingExec(), 700, false},
        {"refused", vektest::SleepingExec(), 0, true},
        {"webdir", {"/opt/vek/vekweb", "--dir", "/srv/vek web"}, 0, false},
        {"webdirjoined", {"/opt/vek/vekweb", "--dir=/srv/vekweb/"}, 0, false},
        {"plain", {"/opt/vekserver/VEKServer"}, 0, false},
        {"failing", {"/bin/false"}, 0, false},
        // ends half a second after SIGTERM, so "deactivating" can be seen
        // (active once its shell has surely set the trap)
        {"slowstop", {"/bin/sh", "-c", "trap 'sleep 0.5; exit 0' TERM; while :; do sleep 0.1; done"}, 300, false},
        // the manager never answers a call about it
        {"hung", vektest::SleepingExec(), 0, false, true},
    });
  }
  static void TearDownTestSuite() {
    delete manager_;
    manager_ = nullptr;
  }
  void SetUp() override {
    SetServiceControl(std::make_unique<SystemdServiceControl>(QString::fromStdString(manager_->address())));
    // Cleared after the control is made, so that only requests of the test itself can appear in
    // Jobs() and Record().
    manager_->ClearRecord();
  }
  void TearDown() override {
    // The units a test may have started; webdir, webdirjoined and plain are only queried. The try
    // stands inside the loop because "refused" comes third: a throw that left the loop would keep
    // failing and slowstop running into the next test.
    for (const char* u : {"stopped", "slow", "refused", "failing", "slowstop"}) {
      try {
        manager_->OutsideStop(u);
      } catch (const std::exception&) {
        // the refused unit answers AccessDenied
      }
    }
    SetServiceControl(nullptr);
  }
  // Reads the state about every 50 ms, so up to some 60 times for 3000 ms; qWait keeps Qt's event
  // loop running meanwhile. The read after the loop counts a state that was reached during the
  // last wait.
  static bool WaitForState(const QString& service, int state, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      if (GetServiceState(service) == state) return true;
      QTest::qWait(50);
    }
    return GetServiceState(service) == state;
  }
  static ServiceManagerStandin* manager_;
};
ServiceManagerStandin* ServiceControlTest::manager_ = nullptr;

TEST_F(ServiceControlTest, QueriesOfInstalledAndMissingServices) {
  struct Case {
    const char* service;
    int state;
    const char* path;
    const char* folder;
  };
  // The expected path joins the arguments with spaces and quotes one that contains a space. The
  // folder is the value of --dir in either spelling, otherwise the program's own folder. It ends
  // in exactly one slash: "/srv/vek web" gains one, "/srv/vekweb/" keeps its own.
  const Case cases[] = {
      {"notinstalled", -1, "", ""},
      {"stopped", 1, "/bin/sleep 100000", "/bin/"},
      {"webdir", 1, "/opt/vek/vekweb --dir \"/srv/vek web\"", "/srv/vek web/"},
      {"webdirjoined", 1, "/opt/vek/vekweb --dir=/srv/vekweb/", "/srv/vekweb/"},
      {"plain", 1, "/opt/vekserver/VEKServer", "/opt/vekserver/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    const QString s = QString::fromUtf8(c.service);
    EXPECT_EQ(GetServiceState(s), c.state);
    EXPECT_EQ(IsServiceInstalled(s), c.state != -1);
    EXPECT_FALSE(IsServiceRunning(s));
    EXPECT_EQ(GetServiceBinaryPath(s).toStdString(), c.path);
    EXPECT_EQ(GetServiceFolder(s).toStdString(), c.folder);
  }
}

TEST_F(ServiceControlTest, StartAndStopAnswers) {
  // In order: each step finds the state the one before left.
  struct Step {
    const char* name;
    bool start;
    const char* service;
    bool answer;
    int stateAfter;  // read right after the answer
  };
  // The answer tells whether the wanted state was there at once. Starting slowstop gives false,
  // yet state 4 follows after its 300 ms, and the wait for it is what lets the next step stop a
  // running unit.
  const Step steps[] = {
      {"not installed: start", true, "notinstalled", false, -1},
      {"not installed: stop", false, "notinstalled", false, -1},
      {"stop of a stopped service", false, "stopped", true, 1},
      {"start", true, "stopped", true, 4},
      {"start of a running service", true, "stopped", true, 4},
      {"start of one that stops slowly", true, "slowstop", false, 4},
      {"stop without waiting", false, "slowstop", false, 3},
      {"refused start", true, "refused", false, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const bool answer = s.start ? StartServiceByName(s.service) : StopServiceByName(s.service);
    EXPECT_EQ(answer, s.answer);
    // State 3 lasts only about half a second, so it is read directly, without polling. Waiting for
    // state 1 afterwards lets the stop finish before the next step.
    if (s.stateAfter == 3) {
      EXPECT_EQ(GetServiceState(s.service), 3);
      EXPECT_TRUE(WaitForState(s.service, 1, 3000));
    } else {
      // a stopped child may take a moment to be reaped
      EXPECT_TRUE(WaitForState(s.service, s.stateAfter, 3000));
    }
  }
  // Start and stop were asked for every step, the refused one included.
  EXPECT_EQ(manager_->Jobs(),
            (std::vector<std::string>{"StartUnit notinstalled", "StopUnit notinstalled",
                                      "StopUnit stopped", "StartUnit stopped", "StartUnit stopped",
                                      "StartUnit slowstop", "StopUnit slowstop",
                                      "StartUnit refused"}));
}

TEST_F(ServiceControlTest, StartWithoutWaitingAnswersFalseWhileActivating) {
  EXPECT_FALSE(StartServiceByName("slow"));
  // The unit needs 700 ms to become active, which leaves room to see the pending state here.
  EXPECT_EQ(GetServiceState("slow"), kStateStartPending);
  EXPECT_FALSE(IsServiceRunning("slow"));
  EXPECT_TRUE(WaitForState("slow", kStateRunning, 3000));
  EXPECT_TRUE(StartServiceByName("slow"));
}

TEST_F(ServiceControlTest, AProgramThatEndsLeavesItsUnitStopped) {
  StartServiceByName("failing");
  EXPECT_TRUE(WaitForState("failing", kStateStopped, 3000));
}

TEST_F(ServiceControlTest, WithoutBusOrManagerEveryAnswerComesAtOnce) {
  vektest::TempDir dir;
  const std::string missing = "unix:path=" + (dir.path() / "no-bus").string();
  // A bus on which no service manager runs (a host without systemd).
  vektest::PeerProcess bare("/usr/bin/dbus-daemon",
                            {"--session", "--nofork", "--nopidfile",
                             "--address=unix:path=" + (dir.path() / "bare").string(),
                             "--print-address=1"});
  // The printed address shows that the daemon is listening; connecting earlier could fail for the
  // wrong reason and look like the missing socket.
  auto bareAddress = bare.WaitForLine([](const std::string& l) { return l.starts_with("unix:"); },
                                      std::chrono::seconds(10));
  ASSERT_TRUE(bareAddress);
  struct Case {
    const char* name;
    const char* systemBusVariable;  // set: the control takes the system bus
    std::string address;
  };
  const Case cases[] = {
      {"missing socket", nullptr, missing},
      {"system bus named by the environment, missing", missing.c_str(), ""},
      {"bus without service manager", nullptr, *bareAddress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the control is made: the constructor without an address takes the system bus, and
    // this variable says where that bus is.
    vektest::ScopedEnv env("DBUS_SYSTEM_BUS_ADDRESS", c.systemBusVariable);
    if (c.systemBusVariable)
      SetServiceControl(std::make_unique<SystemdServiceControl>());
    else
      SetServiceControl(std::make_unique<SystemdServiceControl>(QString::fromStdString(c.address)));
    QElapsedTimer t;
    t.start();
    // With the four calls below, 18 calls share the one second. A delay of only 60 ms per call
    // would already add up to 1080 ms and fail the case.
    for (int i = 0; i < 14; ++i) EXPECT_EQ(GetServiceState("stopped"), -1);
    EXPECT_FALSE(StartServiceByName("stopped"));
    EXPECT_FALSE(StopServiceByName("stopped"));
    EXPECT_EQ(GetServiceFolder("stopped"), QString());
    EXPECT_EQ(GetServiceBinaryPath("stopped"), QString());
    EXPECT_LT(t.elapsed(), 1000);
    SetServiceControl(nullptr);
  }
  kill(bare.pid(), SIGTERM);
}

TEST_F(ServiceControlTest, AHangingManagerAnswersEveryCallWithItsFailureSoon) {
  // D-Bus itself would wait 25 s for each answer; the tool's own time-out
  // is a few seconds (the bound is only a generous hang guard).
  struct Case {
    const char* name;
    std::function<bool()> failed;
  };
  // Each function turns the failure answer of its call into true: -1 for the state, an empty
  // string for folder and program, false for start and stop.
  const Case cases[] = {
      {"state", [] { return GetServiceState("hung") == -1; }},
      {"folder", [] { return GetServiceFolder("hung").isEmpty(); }},
      {"program", [] { return GetServiceBinaryPath("hung").isEmpty(); }},
      {"start", [] { return !StartServiceByName("hung"); }},
      {"stop", [] { return !StopServiceByName("hung"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so that a record that is not empty proves this very call reached the
    // manager and did not fail earlier.
    manager_->ClearRecord();
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(c.failed());
    EXPECT_LT(t.elapsed(), 12000);
    EXPECT_FALSE(manager_->Record().empty()) << "the manager was not asked";
  }
  // Afterwards the same connection answers about the other units at once.
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(GetServiceState("stopped"), kStateStopped);
  EXPECT_LT(t.elapsed(), 1000);
}

TEST_F(ServiceControlTest, ActiveStatesMapToStateNumbers) {
  // A failed unit counts as stopped and a reloading one as running, since it stays active while it
  // reloads. Unknown or empty text gives -1, the same number as a service that is not installed.
  const std::pair<const char*, int> cases[] = {
      {"inactive", 1}, {"failed", 1}, {"activating", 2}, {"deactivating", 3},
      {"active", 4},   {"reloading", 4}, {"maintenance", -1}, {"", -1},
  };
  for (const auto& [text, state] : cases)
    EXPECT_EQ(SystemdServiceControl::StateFromActiveState(text), state) << text;
}

}  // namespace

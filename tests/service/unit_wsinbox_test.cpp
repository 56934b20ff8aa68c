// The inbox of the WebSocket messages: connections take turns, one
// message each per round, each connection's own order kept; bounded per
// connection in messages and in bytes (per connection, per user); the end
// of a connection waits for its last message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/wsinbox.h"

namespace {

using vek::WsInbox;

std::vector<std::string> TakeAll(WsInbox& inbox) {
  std::vector<std::string> out;
  while (auto m = inbox.Next()) out.push_back(m->guid + ":" + m->text + (m->last ? "!" : ""));
  return out;
}

TEST(WsInbox, ABurstTakesTurnsWithTheOthers) {
  WsInbox inbox;
  EXPECT_EQ(inbox.Push("A", "1"), WsInbox::Pushed::kStart);
  for (const char* t : {"2", "3", "4"}) EXPECT_EQ(inbox.Push("A", t), WsInbox::Pushed::kQueued);
  inbox.Push("B", "1");
  inbox.Push("C", "1");
  inbox.Push("B", "2");
  EXPECT_EQ(TakeAll(inbox),
            (std::vector<std::string>{"A:1", "B:1", "C:1", "A:2", "B:2", "A:3", "A:4"}));
  // Idle again: the next message starts the work-off anew.
  EXPECT_EQ(inbox.Push("B", "3"), WsInbox::Pushed::kStart);
  EXPECT_EQ(TakeAll(inbox), (std::vector<std::string>{"B:3"}));
}

TEST(WsInbox, ANewcomerWaitsForOneMessageOfEachBurst) {
  WsInbox inbox;
  for (int i = 0; i < 100; ++i) inbox.Push("A", std::to_string(i));
  ASSERT_EQ(inbox.Next()->text, "0");  // under way when B's message comes
  inbox.Push("B", "x");
  EXPECT_EQ(inbox.Next()->guid, "A");
  EXPECT_EQ(inbox.Next()->guid, "B");
}

TEST(WsInbox, BoundedPerConnection) {
  WsInbox inbox(3);
  for (int i = 0; i < 3; ++i) EXPECT_NE(inbox.Push("A", "a"), WsInbox::Pushed::kFull);
  EXPECT_EQ(inbox.Push("A", "a"), WsInbox::Pushed::kFull);
  EXPECT_EQ(inbox.Push("B", "b"), WsInbox::Pushed::kQueued);
  EXPECT_EQ(inbox.Waiting("A"), 3u);
  inbox.Next();
  EXPECT_EQ(inbox.Push("A", "a"), WsInbox::Pushed::kQueued);
}

TEST(WsInbox, EndWaitsForTheLastMessageDropForgetsThem) {
  WsInbox inbox;
  EXPECT_FALSE(inbox.End("A"));  // nothing waiting: ended at once
  inbox.Push("A", "1");
  inbox.Push("A", "2");
  inbox.Push("B", "1");
  inbox.Push("C", "1");
  EXPECT_TRUE(inbox.End("A"));
  inbox.Drop("B");
  EXPECT_EQ(inbox.Waiting("B"), 0u);
  EXPECT_EQ(TakeAll(inbox), (std::vector<std::string>{"A:1", "C:1", "A:2!"}));
  EXPECT_FALSE(inbox.End("A"));
}

TEST(WsInbox, ClearLeavesItIdle) {
  WsInbox inbox;
  inbox.Push("A", "1");
  inbox.Push("B", "1");
  inbox.Clear();  // a work-off that never came
  EXPECT_EQ(inbox.Waiting("A"), 0u);
  EXPECT_EQ(inbox.Push("C", "1"), WsInbox::Pushed::kStart);
  EXPECT_EQ(TakeAll(inbox), (std::vector<std::string>{"C:1"}));
}

TEST(WsInbox, BytesBoundedPerConnectionAndPerUserTheRefusedTakeNoMore) {
  WsInbox inbox;
  const WsInbox::Budget budget{10, 16};
  using P = WsInbox::Pushed;
  EXPECT_EQ(inbox.Push("A", "u", "12345", budget), P::kStart);
  EXPECT_EQ(inbox.Push("A", "u", "12345", budget), P::kQueued);  // 10: the connection's bytes exactly
  EXPECT_EQ(inbox.Push("B", "u", "123456", budget), P::kQueued);  // 16: the user's bytes exactly
  EXPECT_EQ(inbox.Push("C", "v", "1234567890", budget), P::kQueued);  // another user
  EXPECT_EQ(inbox.UserBytes("u"), 16u);
  EXPECT_EQ(inbox.Push("B", "u", "1", budget), P::kOverUser);
  EXPECT_EQ(inbox.Push("C", "v", "1", budget), P::kOverConnection);
  // Refused once, refused until the end, though room was made.
  ASSERT_TRUE(inbox.Next());
  EXPECT_EQ(inbox.UserBytes("u"), 11u);
  EXPECT_EQ(inbox.WaitingBytes("A"), 5u);
  EXPECT_EQ(inbox.Push("B", "u", "1", budget), P::kClosed);
  EXPECT_EQ(inbox.Push("A", "u", "1234", budget), P::kQueued);  // 15 of the user
  EXPECT_EQ(TakeAll(inbox), (std::vector<std::string>{"B:123456", "C:1234567890", "A:12345", "A:1234"}));
  EXPECT_EQ(inbox.UserBytes("u"), 0u);
  EXPECT_EQ(inbox.UserBytes("v"), 0u);
  // A dropped connection gives its bytes back; an ended one takes again.
  inbox.Push("A", "u", "1234567890", budget);
  inbox.Drop("A");
  EXPECT_EQ(inbox.UserBytes("u"), 0u);
  EXPECT_FALSE(inbox.End("B"));
  EXPECT_EQ(inbox.Push("B", "u", "1", budget), P::kQueued);
}

}  // namespace

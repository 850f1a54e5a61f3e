// Event sinks, the sink list of a producer, and the message records sent to
// the host's channel, checked byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CoreModule.h"
#include "framework/EventImpl.h"
#include "framework/MessageEvent.h"
#include "interfaces/IInterval.h"
#include "vexo/IUpdate.h"

namespace {

using namespace Brisa;

// Keeps only the latest value. Reserved0 isn't overridden here, so the 1 that the next test
// expects comes from the base.
class IntervalSink : public IEventImpl<IIntervalEvent, 1> {
 public:
  void OnInterval(DWORD value) override { last = value; }
  DWORD last = 0;
};

TEST(EventSink, Reserved0AnswersOneThroughTheInterface) {
  IntervalSink sink;
  IEvent* asEvent = &sink;
  EXPECT_EQ(asEvent->Reserved0(), 1);
  static_cast<IIntervalEvent*>(&sink)->OnInterval(9);
  EXPECT_EQ(sink.last, 9u);
}

// The update component's producer list, through the DLL as the host uses it.
class UpdateSinks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module.loaded());
    update = module.CreateAs<IUpdate>(IUpdate::kComponentId);
    ASSERT_NE(update, nullptr);
    // A second view of the same object, not a reference of its own; TearDown releases the
    // component once, through update.
    producer = update;
  }
  void TearDown() override {
    // Runs before the fixture's members are destroyed, so the component is gone before the module
    // object and the sinks are.
    if (update != nullptr) update->Release(FALSE);
  }
  CoreModule module;
  IUpdate* update = nullptr;
  IEventProducer* producer = nullptr;
  IntervalSink first, second;
};

// The second add uses another number for the same sink, yet one removal is enough: the next one
// answers 0.
TEST_F(UpdateSinks, AddingASinkTwiceListsItOnce) {
  producer->AddEventSink(&first, 1);
  producer->AddEventSink(&first, 2);
  producer->AddEventSink(&second, 0);
  EXPECT_EQ(producer->RemoveEventSink(&first), 1);
  EXPECT_EQ(producer->RemoveEventSink(&first), 0);
  EXPECT_EQ(producer->RemoveEventSink(&second), 1);
}

TEST_F(UpdateSinks, UnknownAndNullSinksAreIgnored) {
  producer->AddEventSink(nullptr, 5);
  EXPECT_EQ(producer->RemoveEventSink(&first), 0);
  EXPECT_EQ(producer->RemoveEventSink(nullptr), 0);
}

// A minimal module interface so the record senders can be used alone.
struct ChannelUser {
  virtual void SetMessageChannel(IMessageChannel* channel) = 0;
};
class Sender : public MessageEventImpl<ChannelUser> {};

// The bytes are copied during the call, so a test can compare them after the sender's record is
// gone. The unnamed namespace keeps this class apart from others of the same name.
class RecordingChannel : public IMessageChannel {
 public:
  int SendRecord(const void* record, DWORD size) override {
    records.emplace_back(static_cast<const BYTE*>(record), static_cast<const BYTE*>(record) + size);
    return 0;
  }
  std::vector<std::vector<BYTE>> records;
};

// The bytes a record of this kind must hold: id, kind text padded to 50,
// then the given tail.
std::vector<BYTE> ExpectedRecord(DWORD eventId, const char* kind, const std::vector<BYTE>& tail) {
  // The fixed part is 4 bytes of id and 50 of kind text, together 54. Everything starts as zero,
  // which supplies the padding, so the kind is copied without its terminator and must not exceed
  // 50 characters.
  std::vector<BYTE> bytes(54 + tail.size(), 0);
  memcpy(bytes.data(), &eventId, 4);
  memcpy(bytes.data() + 4, kind, strlen(kind));
  std::copy(tail.begin(), tail.end(), bytes.begin() + 54);
  return bytes;
}

// Lowest byte first, so 3 becomes 03 00 00 00.
std::vector<BYTE> Le32(DWORD value) {
  return {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
}

class Records : public ::testing::Test {
 protected:
  void SetUp() override { sender.SetMessageChannel(&channel); }
  std::vector<BYTE> TextRecord(DWORD eventId, DWORD param, const std::string& field) {
    std::vector<BYTE> tail = Le32(param);
    // The text field has a fixed 260 bytes however short the text is; a longer field would write
    // past the buffer. With the 4-byte parameter the tail is 264 bytes, and 54 + 264 gives a
    // record of 318.
    std::vector<BYTE> text(260, 0);
    memcpy(text.data(), field.data(), field.size());
    tail.insert(tail.end(), text.begin(), text.end());
    return ExpectedRecord(eventId, "TWOPARAMDWORDSTRING", tail);
  }
  Sender sender;
  RecordingChannel channel;
};

TEST_F(Records, EmptyRecordIs54Bytes) {
  sender.FireEmptyEvent(0x10000100);
  ASSERT_EQ(channel.records.size(), 1u);
  EXPECT_EQ(channel.records[0], ExpectedRecord(0x10000100, "EMPTY", {}));
}

TEST_F(Records, OneParamDwordRecordIs58Bytes) {
  sender.FireDwordEvent(0x10000101, 0xA1B2C3D4);
  ASSERT_EQ(channel.records.size(), 1u);
  EXPECT_EQ(channel.records[0], ExpectedRecord(0x10000101, "ONEPARAMDWORD", {0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST_F(Records, TextRecordCarriesTheTextInTheSystemCodePage) {
  sender.FireDwordStringEvent(7, 3, L"C:\\Games\\caf\u00e9");
  ASSERT_EQ(channel.records.size(), 1u);
  char ansi[32] = {};
  // The expected bytes are converted at run time, because what the accented letter becomes depends
  // on the machine's code page. The length of -1 includes the terminator, so ansi can be used as a
  // C string.
  ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, L"C:\\Games\\caf\u00e9", -1, ansi, 32, nullptr, nullptr), 0);
  EXPECT_EQ(channel.records[0].size(), 318u);
  EXPECT_EQ(channel.records[0], TextRecord(7, 3, ansi));
}

TEST_F(Records, TextLengthLimits) {
  struct Case {
    size_t chars;
    bool sent;
  };
  // The cases sit on both sides of the field size. An empty text still sends a record, with a
  // zeroed field, while 261 characters send nothing at all and aren't cut to fit.
  for (const Case& c : {Case{0, true}, Case{259, true}, Case{260, true}, Case{261, false}}) {
    channel.records.clear();
    const std::wstring text(c.chars, L'x');
    sender.FireDwordStringEvent(1, 2, text.c_str());
    ASSERT_EQ(channel.records.size(), c.sent ? 1u : 0u) << c.chars << " characters";
    if (!c.sent) continue;
    // 260 characters fill the field without a terminating zero.
    EXPECT_EQ(channel.records[0], TextRecord(1, 2, std::string(c.chars, 'x'))) << c.chars << " characters";
  }
  channel.records.clear();
  // Null differs from an empty text: no record is sent.
  sender.FireDwordStringEvent(1, 2, nullptr);
  EXPECT_TRUE(channel.records.empty());
}

TEST(RecordsWithoutChannel, NothingIsSent) {
  // The first three calls run before a channel was ever set and have to return without using one.
  Sender sender;
  sender.FireEmptyEvent(1);
  sender.FireDwordEvent(1, 2);
  sender.FireDwordStringEvent(1, 2, L"text");
  RecordingChannel channel;
  sender.SetMessageChannel(&channel);
  // Setting null detaches the channel again, so the event after it must not reach the earlier one.
  sender.SetMessageChannel(nullptr);
  sender.FireEmptyEvent(1);
  EXPECT_TRUE(channel.records.empty());
}

}  // namespace

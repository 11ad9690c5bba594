/*
 * Drives the cable controller and its reading subclass against a fake driver that returns scripted
 * statuses and replies and logs calls, written bytes and pauses. The tests follow a run from Open,
 * which finds, configures and stages, through Start, which exchanges words and frames, to the
 * outcomes that ExecuteProgramming and ExecuteReading fill in. Pacing is checked by counting
 * logged pauses, not by a clock. The driver is declared before the controller and must outlive it,
 * because the controller's destructor may still call close. Where a test inspects what is left
 * after that destructor, an inner scope ends the controller first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

#include "device/device_runs.h"
#include "device/device_texts.h"
#include "device/ftdi_controller.h"
#include "support/fake_cable_driver.h"

namespace {

using testing::ElementsAre;

// The calls of an undisturbed open with one cable, in order. Other tests measure against it: a
// failed "list" stops after 2 entries, a failed "open FT0001" after 3, and a failed setting still
// gives all 7, followed by "close".
const std::vector<std::string> kFullOpen = {"create",     "list",   "open FT0001", "baud 19200",
                                            "data 8 0 0", "flow 0", "latency 100"};

TEST(FtdiOpen, OneCableIsOpenedBySerialAndConfigured) {
    FakeCableDriver driver;
    FTDI_Controller link(driver);
    EXPECT_EQ(link.Open(nullptr, 0), kOpenDone);
    EXPECT_EQ(driver.calls, kFullOpen);
    EXPECT_EQ(link.Handle, driver.handleGiven);
}

TEST(FtdiOpen, CountingFailuresMeanNoCableAndSeveralCablesAreRefused) {
    struct Case {
        const char* name;
        std::uint32_t cables;
        int createStatus;
        int expected;
    };
    // A failed count gives the same result as a count of zero, even with one cable present (status
    // 4, second row). From two cables up, Open refuses instead of picking one.
    const Case cases[] = {
        {"no cable", 0, 0, kOpenNoCable},
        {"driver error with a cable", 1, 4, kOpenNoCable},
        {"two cables", 2, 0, kOpenSeveralCables},
        {"ten cables", 10, 0, kOpenSeveralCables},
    };
    for (const Case& c : cases) {
        FakeCableDriver driver;
        driver.cables = c.cables;
        driver.createStatus = c.createStatus;
        {
            FTDI_Controller link(driver);
            EXPECT_EQ(link.Open(nullptr, 0), c.expected) << c.name;
            EXPECT_EQ(link.Handle, 0u) << c.name;
        }
        // Checked after the destructor has run, so a lone "create" also shows that a refused open
        // leaves nothing for the destructor to close.
        EXPECT_THAT(driver.calls, ElementsAre("create")) << c.name;
        EXPECT_TRUE(driver.written.empty());
    }
}

TEST(FtdiOpen, ListOrOpenFailureIsADriverFailureWithNothingToClose) {
    // Pass 0 fails the listing and pass 1 the opening. Neither yields a handle, so the destructor
    // must not close anything.
    for (int which = 0; which < 2; ++which) {
        FakeCableDriver driver;
        (which == 0 ? driver.listStatus : driver.openStatus) = 3;
        {
            FTDI_Controller link(driver);
            EXPECT_EQ(link.Open(nullptr, 0), kOpenDriverFailure);
        }
        EXPECT_EQ(driver.closes, 0);
        EXPECT_EQ(driver.calls.size(), which == 0 ? 2u : 3u);
    }
}

TEST(FtdiOpen, AFailedSettingClosesOnceAfterAllFourWereTried) {
    for (int which = 0; which < 4; ++which) {
        FakeCableDriver driver;
        // Listed in the order Open applies the settings, so pass 0 shows that a failed baud rate
        // does not cut short the three calls after it.
        int* statuses[] = {&driver.baudStatus, &driver.dataStatus, &driver.flowStatus, &driver.latencyStatus};
        *statuses[which] = 1;
        {
            FTDI_Controller link(driver);
            EXPECT_EQ(link.Open(nullptr, 0), kOpenDriverFailure);
            // The handle is back to zero once Open has closed the cable itself. That keeps the
            // destructor from closing a second time and makes Start refuse to run.
            EXPECT_EQ(link.Handle, 0u);
            EXPECT_EQ(link.Start(), kExchangeCableError);
        }
        std::vector<std::string> expected = kFullOpen;
        expected.push_back("close");
        EXPECT_EQ(driver.calls, expected) << which;
        EXPECT_EQ(driver.closes, 1);
    }
}

TEST(FtdiOpen, StagesOnlyDataOfOneTo4095Bytes) {
    static std::uint8_t data[5000];
    for (int i = 0; i < 5000; ++i) data[i] = static_cast<std::uint8_t>(i);
    struct Case {
        const std::uint8_t* data;
        int length;
        int staged;
    };
    // The upper limit lies between 4095 and 4096. Data that is too long, empty, null or of
    // negative length is dropped whole, not truncated, and Open still succeeds.
    const Case cases[] = {{data, 358, 358}, {data, 4095, 4095}, {data, 4096, 0},
                          {data, 0, 0},     {nullptr, 358, 0},  {data, -1, 0}};
    for (const Case& c : cases) {
        FakeCableDriver driver;
        FTDI_Controller link(driver);
        EXPECT_EQ(link.Open(c.data, c.length), kOpenDone);
        EXPECT_EQ(link.StagedLength, c.staged) << c.length;
        // For the refused rows this compares zero bytes and passes, so the StagedLength check
        // above carries those cases.
        EXPECT_EQ(std::memcmp(link.Staged, data, static_cast<std::size_t>(c.staged)), 0);
    }
}

TEST(FtdiLink, StartBeforeOpenRunsNothingAndTheDestructorClosesAnOpenCable) {
    FakeCableDriver driver;
    {
        FTDI_Controller link(driver);
        EXPECT_EQ(link.Start(), kExchangeCableError);
        EXPECT_TRUE(driver.calls.empty());
        ASSERT_EQ(link.Open(nullptr, 0), kOpenDone);
    }
    EXPECT_EQ(driver.closes, 1);
}

// A stop requested between Open and Start has to survive into Start. If Start cleared the request
// on entry, the first "WRITE" or "READ" would still go out.
TEST(FtdiLink, AStopBeforeStartEndsTheExchangeWithoutSendingAnything) {
    for (bool read : {false, true}) {
        FakeCableDriver driver;
        FTDI_ReadCtrl reader(driver);
        FTDI_Controller writer(driver);
        FTDI_Controller& link = read ? static_cast<FTDI_Controller&>(reader) : writer;
        const std::uint8_t image[4] = {1, 2, 3, 4};
        ASSERT_EQ(link.Open(image, 4), kOpenDone);
        link.Stop();
        EXPECT_EQ(link.Start(), kExchangeStopped) << read;
        EXPECT_TRUE(driver.written.empty()) << read;
    }
}

TEST(FtdiLink, PollReadTakesOnlyFewerThanCapacityQueuedBytes) {
    FakeCableDriver driver;
    FTDI_Controller link(driver);
    ASSERT_EQ(link.Open(nullptr, 0), kOpenDone);
    driver.calls.clear();
    int count = -1;

    driver.replies = {"NEXT"};
    // Filled with 'x' so that the string comparison below passes only if PollRead leaves a zero
    // right after the four received bytes.
    std::memset(link.RxBuffer, 'x', 100);
    EXPECT_EQ(link.PollRead(link.Handle, link.RxBuffer, 100, count), 0);
    EXPECT_EQ(count, 4);
    EXPECT_STREQ(reinterpret_cast<char*>(link.RxBuffer), "NEXT");

    // Nothing queued, exactly the capacity, and more than the capacity: in these cases the bytes
    // stay with the driver and the buffer is zeroed. The count still reports what was queued, so
    // 150 can come back for a 100-byte buffer; a caller must not take the count as the number of
    // bytes stored.
    for (std::uint32_t queued : {0u, 100u, 150u}) {
        driver.calls.clear();
        driver.replies = {std::string(queued, 'y')};
        std::memset(link.RxBuffer, 'x', 100);
        EXPECT_EQ(link.PollRead(link.Handle, link.RxBuffer, 100, count), 0);
        EXPECT_EQ(count, static_cast<int>(queued));
        EXPECT_TRUE(driver.calls.empty()) << "no read with " << queued << " queued";
        for (int i = 0; i < 100; ++i) ASSERT_EQ(link.RxBuffer[i], 0);
    }

    // Driver statuses come back unchanged, 5 from the queue query and 6 from the read. The queue
    // status is reset in between, or the read would not be reached.
    driver.queueStatus = 5;
    driver.replies = {"OK"};
    EXPECT_EQ(link.PollRead(link.Handle, link.RxBuffer, 100, count), 5);
    driver.queueStatus = 0;
    driver.readStatus = 6;
    driver.replies = {"OK"};
    EXPECT_EQ(link.PollRead(link.Handle, link.RxBuffer, 100, count), 6);
}

// Exchange results that the simulator cannot produce: driver failures.
TEST(FtdiExchange, DriverFailuresGiveCableError) {
    struct Case {
        const char* name;
        bool read;
        void (*script)(FakeCableDriver&);
    };
    const Case cases[] = {
        {"write: WRITE fails", false, [](FakeCableDriver& d) { d.writeStatus = 1; }},
        {"write: WRITE short", false, [](FakeCableDriver& d) { d.writeShortBy = 1; }},
        {"write: queue status fails", false, [](FakeCableDriver& d) { d.queueStatus = 1; }},
        {"write: read fails", false,
         [](FakeCableDriver& d) {
             // A byte has to be queued, because PollRead skips the read on an empty queue and the
             // read status would never show.
             d.replies = {"x"};
             d.readStatus = 1;
         }},
        {"read: READ fails", true, [](FakeCableDriver& d) { d.writeStatus = 1; }},
        {"read: queue status fails", true, [](FakeCableDriver& d) { d.queueStatus = 1; }},
    };
    for (const Case& c : cases) {
        FakeCableDriver driver;
        std::unique_ptr<FTDI_Controller> link =
            c.read ? std::make_unique<FTDI_ReadCtrl>(driver) : std::make_unique<FTDI_Controller>(driver);
        const std::uint8_t image[358]{};
        ASSERT_EQ(link->Open(image, 358), kOpenDone);
        // The failure is scripted after a successful Open, so the result below can come only from
        // the exchange.
        c.script(driver);
        EXPECT_EQ(link->Start(), kExchangeCableError) << c.name;
    }
}

TEST(FtdiExchange, ShortNextWriteInTheReadPhaseIsACableError) {
    FakeCableDriver driver;
    FTDI_ReadCtrl link(driver);
    ASSERT_EQ(link.Open(nullptr, 0), kOpenDone);
    driver.replies = {"READY"};
    driver.writeShortBy = 1;  // "READ" ignores the count; "NEXT" does not
    EXPECT_EQ(link.Start(), kExchangeCableError);
    // The fake logs the whole word even when it reports a short count. No "ERROR" follows, unlike
    // the runs that end in a device error.
    EXPECT_EQ(driver.written, "READNEXT");
}

TEST(FtdiExchange, ADeviceFrameOfLength36OrMoreIsIgnored) {
    FakeCableDriver driver;
    FTDI_ReadCtrl link(driver);
    ASSERT_EQ(link.Open(nullptr, 0), kOpenDone);
    // A ':' and a length byte of 0x24, which is 36, the first length refused. The filler is
    // appended separately because 'a' is a hex digit and would be taken into the escape if it
    // stood in the same literal.
    std::string big(":\x24", 2);
    big += std::string(40, 'a');
    driver.replies = {"READY", big};
    EXPECT_EQ(link.Start(), kExchangeDeviceError);  // 201 idle polls later
    // A single "NEXT" shows that the 42 bytes were not accepted as a frame, since no further one
    // was requested. "ERROR" is sent when the wait runs out.
    EXPECT_EQ(driver.written, "READNEXTERROR");
}

TEST(ProgrammingRun, OpenFailuresGiveTheirReasonsAndSendNothing) {
    struct Case {
        std::uint32_t cables;
        int openStatus;
        const char* reason;
    };
    const Case cases[] = {{0, 0, kReasonNoCable}, {2, 0, kReasonSeveralCables}, {1, 2, kReasonDriverFailure}};
    SettingsEntry_v20 card = EmptyCard();
    // A known generation is needed to get as far as Open; with version 0 the run fails earlier,
    // for another reason.
    card.Version = 2;
    for (const Case& c : cases) {
        FakeCableDriver driver;
        driver.cables = c.cables;
        driver.openStatus = c.openStatus;
        FTDI_Controller link(driver);
        std::mt19937 random(1);
        ProgOutcome outcome;
        // Set beforehand to show that a failed run clears a success left in the outcome.
        outcome.RunSucceeded = true;
        ExecuteProgramming(link, card, random, outcome);
        EXPECT_TRUE(outcome.RunFailed);
        EXPECT_FALSE(outcome.RunSucceeded);
        EXPECT_EQ(outcome.FailReason, c.reason);
        EXPECT_TRUE(driver.written.empty());
    }
}

TEST(ProgrammingRun, ACardWithoutAKnownGenerationNeverOpensTheCable) {
    SettingsEntry_v20 card = EmptyCard();
    card.Version = 0;
    FakeCableDriver driver;
    FTDI_Controller link(driver);
    std::mt19937 random(1);
    ProgOutcome outcome;
    ExecuteProgramming(link, card, random, outcome);
    EXPECT_TRUE(outcome.RunFailed);
    EXPECT_EQ(outcome.FailReason, kReasonUnknownVersion);
    // Stricter than looking at written bytes: not even the search for a cable takes place, so the
    // generation is checked before Open.
    EXPECT_TRUE(driver.calls.empty());
}

TEST(ReadingRun, OpenFailureKeepsTheBlockZeroAndTheGeneration) {
    FakeCableDriver driver;
    driver.cables = 3;
    FTDI_ReadCtrl link(driver);
    ReadOutcome outcome;
    // Stale bytes and a generation are planted to tell the two apart: a failed open wipes the
    // block to zeros but leaves the generation as the caller set it.
    outcome.ReadBack.fill(0xAA);
    outcome.ReadGeneration = 1;
    ExecuteReading(link, outcome);
    EXPECT_TRUE(outcome.RunFailed);
    EXPECT_EQ(outcome.FailReason, kReasonSeveralCables);
    EXPECT_EQ(outcome.ReadGeneration, 1);
    for (std::uint8_t byte : outcome.ReadBack) ASSERT_EQ(byte, 0);
}

TEST(Texts, FailureMessagesWrapTheReason) {
    EXPECT_EQ(ProgFailedText("X"), "Программирование НЕ проведено!\n\nПричина:\nX\n\n");
    EXPECT_EQ(ReadFailedText("Y"), "СЧИТЫВАНИЕ НЕ ПРОИЗВЕДЕНО\n\nПричина:\nY\n\n");
}

}  // namespace

// The pacing of both exchanges, counted in pauses: "WRITE" every 51 polls of
// 10 ms, "READ" every 500 ms, a frame unanswered for 401 polls and a "NEXT"
// unanswered for 201 polls end the run.
TEST(ExchangePacing, AnnounceAndRequestRepeatAtTheirIntervals) {
    {
        FakeCableDriver driver;
        FTDI_Controller link(driver);
        const std::uint8_t image[358]{};
        ASSERT_EQ(link.Open(image, 358), kOpenDone);
        driver.onSleep = [&link](FakeCableDriver& d) {
            // The fourth "WRITE" goes out after 153 pauses and a fifth would be due after 204, so
            // stopping at 154 leaves exactly four.
            if (d.sleeps.size() == 51 * 3 + 1) link.Stop();
        };
        EXPECT_EQ(link.Start(), kExchangeStopped);
        EXPECT_EQ(driver.written, "WRITEWRITEWRITEWRITE");
        // Each entry is the number of pauses logged before that write. Steps of 51 pauses of 10 ms
        // put the announcements 510 ms apart.
        EXPECT_EQ(driver.sleepsBeforeWrite, (std::vector<std::size_t>{0, 51, 102, 153}));
        // The expected vector borrows its length from the actual one, so this checks the duration
        // of each pause and not how many there were.
        EXPECT_EQ(driver.sleeps, std::vector<int>(driver.sleeps.size(), 10));
    }
    {
        FakeCableDriver driver;
        FTDI_ReadCtrl link(driver);
        ASSERT_EQ(link.Open(nullptr, 0), kOpenDone);
        driver.onSleep = [&link](FakeCableDriver& d) {
            // The stop arrives during the pause after the third "READ", so a fourth is not sent.
            if (d.sleeps.size() == 3) link.Stop();
        };
        EXPECT_EQ(link.Start(), kExchangeStopped);
        EXPECT_EQ(driver.written, "READREADREAD");
        EXPECT_EQ(driver.sleeps, (std::vector<int>{500, 500, 500}));
    }
}

TEST(ExchangePacing, SilenceAfterAFrameOrANextEndsTheRun) {
    {
        FakeCableDriver driver;
        FTDI_Controller link(driver);
        const std::uint8_t image[358]{};
        ASSERT_EQ(link.Open(image, 358), kOpenDone);
        // Both words arrive in one reply, so the exchange must still find "NEXT" after taking
        // "READY"; otherwise the first frame would not go out.
        driver.replies = {"READYNEXT"};
        EXPECT_EQ(link.Start(), kExchangeDeviceError);
        ASSERT_EQ(driver.sleepsBeforeWrite.size(), 2u);  // "WRITE", the first frame
        // Pauses after the first frame alone: 401 of 10 ms, about 4 seconds of silence before the
        // run gives up.
        EXPECT_EQ(driver.sleeps.size() - driver.sleepsBeforeWrite[1], 401u);
        EXPECT_EQ(driver.sleeps, std::vector<int>(driver.sleeps.size(), 10));
    }
    {
        FakeCableDriver driver;
        FTDI_ReadCtrl link(driver);
        ASSERT_EQ(link.Open(nullptr, 0), kOpenDone);
        driver.replies = {"READY"};
        EXPECT_EQ(link.Start(), kExchangeDeviceError);
        EXPECT_EQ(driver.written, "READNEXTERROR");
        ASSERT_EQ(driver.sleepsBeforeWrite.size(), 3u);
        // Write 1 is "NEXT" and write 2 is "ERROR", so the difference is the wait between them:
        // 201 pauses, about 2 seconds.
        EXPECT_EQ(driver.sleepsBeforeWrite[2] - driver.sleepsBeforeWrite[1], 201u);
        // The first pause is left out because it belongs to the 500 ms request interval; from
        // "READY" on, the reader polls every 10 ms.
        EXPECT_EQ(std::vector<int>(driver.sleeps.begin() + 1, driver.sleeps.end()),
                  std::vector<int>(driver.sleeps.size() - 1, 10));
    }
}

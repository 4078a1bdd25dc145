/*
 * Checks how a ChannelTable turns opens, prints and closes into file-system calls, file bytes and
 * run-time error numbers. A print goes to the file only if its channel was selected just before,
 * otherwise to the screen. Regular files are buffered in blocks of 512 bytes, and an old file is
 * cut only when the first block is written or at the close. Character devices get their bytes at
 * once. Most failure tests build a new FakeFileSystem for each case, since its counters and
 * scripted failures last as long as the object.
 */
#include "host/file_channel.hpp"

#include "fake_file_system.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace host {
namespace {

using platform::FileFailure;
using testing::Call;
using testing::error_of;
using testing::error_raised_by;
using testing::FakeFileSystem;
using testing::RecordedScreen;

// Gives each test its own fake file system, screen and table, so no channel or scripted failure
// carries over.
class ChannelTest : public ::testing::Test {
  protected:
    // Shows what has reached the file, not what still waits in a buffer. A name that was not
    // created makes at() throw.
    std::string& contents(const std::string& path = "ALD.APP") {
        return files.files.at(path).bytes;
    }
    void print(std::string_view text) {
        // Selects before each print because a selection is used up by one print.
        table.select_output_channel(1);
        table.print_text_line(text);
    }
    // Counts writes of whatever size, whereas count("write 512") finds one size alone.
    std::size_t writes() const {
        std::size_t count = 0;
        for (const auto& entry : files.log)
            count += entry.starts_with("write ") ? 1 : 0;
        return count;
    }

    FakeFileSystem files;
    RecordedScreen screen;
    // Declared after the two objects it is built from, because members are initialised in this
    // order and destroyed in reverse.
    ChannelTable table{files, screen};
};

TEST_F(ChannelTest, EachPrintGivesItsExactBytes) {
    struct Case {
        const char* what;
        std::function<void(ChannelTable&)> print;
        // Numbers have a place for the sign in front and a blank behind: 1 gives " 1 " and -5
        // gives "-5 ". Each line ends in a carriage return and line feed.
        std::string bytes;
    };
    const std::vector<Case> cases{
        {"empty text", [](ChannelTable& t) { t.print_text_line(""); }, "\r\n"},
        {"text", [](ChannelTable& t) { t.print_text_line("Joe \"Q\" Bloggs"); },
         "Joe \"Q\" Bloggs\r\n"},
        {"300 bytes", [](ChannelTable& t) { t.print_text_line(std::string(300, 'x')); },
         std::string(300, 'x') + "\r\n"},
        {"0x1A inside",
         [](ChannelTable& t) {
             // The literal is split because a hex escape takes every hex digit that follows, and
             // 'b' is one. A regular file keeps byte 0x1A, while a character device, tested
             // further down, drops it.
             t.print_text_line(
                 std::string_view{"a\x1A"
                                  "b\x1A",
                                  4});
         },
         std::string{"a\x1A"
                     "b\x1A\r\n",
                     6}},
        {"1", [](ChannelTable& t) { t.print_integer_line(1); }, " 1 \r\n"},
        {"0", [](ChannelTable& t) { t.print_integer_line(0); }, " 0 \r\n"},
        {"-5", [](ChannelTable& t) { t.print_integer_line(-5); }, "-5 \r\n"},
        {"-32768", [](ChannelTable& t) { t.print_integer_line(-32768); }, "-32768 \r\n"},
        {"32767", [](ChannelTable& t) { t.print_integer_line(32767); }, " 32767 \r\n"},
    };
    for (const auto& c : cases) {
        FakeFileSystem fresh;
        ChannelTable t{fresh, screen};
        t.open_for_output("ALD.APP", 1);
        t.select_output_channel(1);
        c.print(t);
        // These texts are shorter than a block, so nothing is in the file until the close writes
        // the buffer.
        t.close_all_files();
        EXPECT_EQ(fresh.files.at("ALD.APP").bytes, c.bytes) << c.what;
    }
    EXPECT_TRUE(screen.lines.empty());
}

TEST_F(ChannelTest, NewFileIsCreatedByTheOneOpenAndExistsEmpty) {
    table.open_for_output("ALD.APP", 1);
    // The lock comes last, after the check for a device, and nothing is cut or written.
    EXPECT_EQ(files.log,
              (std::vector<std::string>{"open ALD.APP", "create ALD.APP", "device?", "lock"}));
    EXPECT_EQ(contents(), "");
    EXPECT_EQ(files.open_handles(), 1u);
}

TEST_F(ChannelTest, OldFileIsNotCutAtTheOpenButByCloseWithNothingPrinted) {
    files.files["ALD.APP"].bytes = "an old application";
    table.open_for_output("ALD.APP", 1);
    // The old file is locked but not cut, so a program that stops here loses nothing.
    EXPECT_EQ(files.log, (std::vector<std::string>{"open ALD.APP", "device?", "lock"}));
    EXPECT_EQ(contents(), "an old application");

    table.close_all_files();
    EXPECT_EQ(contents(), "");
    // A close with nothing printed still has to leave an empty file, so the cut that was put off
    // happens now, before the sync.
    EXPECT_EQ(std::vector<std::string>(files.log.end() - 3, files.log.end()),
              (std::vector<std::string>{"truncate", "sync", "close"}));
    EXPECT_EQ(files.count("truncate"), 1u);
    EXPECT_EQ(writes(), 0u);
    EXPECT_EQ(files.open_handles(), 0u);
}

TEST_F(ChannelTest, FullBufferIsWrittenWhenThe513thByteArrives) {
    table.open_for_output("ALD.APP", 1);
    print(std::string(510, 'a'));  // 512 bytes with the line end
    EXPECT_EQ(writes(), 0u);
    EXPECT_EQ(contents(), "");

    // The buffer is exactly full after the first print. One more byte forces the 512 out, and "b"
    // with its line end, 3 bytes, stays for the close.
    print("b");
    EXPECT_EQ(writes(), 1u);
    EXPECT_EQ(files.count("write 512"), 1u);
    EXPECT_EQ(contents(), std::string(510, 'a') + "\r\n");

    table.close_all_files();
    EXPECT_EQ(files.count("write 3"), 1u);
    EXPECT_EQ(writes(), 2u);
    EXPECT_EQ(contents(), std::string(510, 'a') + "\r\nb\r\n");
}

TEST_F(ChannelTest, LongerOldFileKeepsItsContentsUntilTheFirstFlush) {
    const std::string old(10000, 'o');
    files.files["ALD.APP"].bytes = old;
    table.open_for_output("ALD.APP", 1);
    std::string printed;
    // Each "answer 100" line is 12 bytes with its line end, so 42 of them make 504 and the loop
    // stops, as one more would give 516.
    for (int line = 0; printed.size() + 12 <= 512; ++line) {
        const std::string text = "answer " + std::to_string(100 + line);
        print(text);
        printed += text + "\r\n";
    }
    table.select_output_channel(1);
    // Adds 5 bytes, which makes 509 and still leaves the buffer unwritten.
    table.print_integer_line(3);
    printed += " 3 \r\n";
    ASSERT_LE(printed.size(), 512u);
    EXPECT_EQ(contents(), old);

    const std::string more(100, 'm');
    // These 102 bytes pass the limit. The old 10000 bytes are cut and the first 512 new ones
    // written, so the file holds exactly those and no old tail. The last 99 wait for the close.
    print(more);
    printed += more + "\r\n";
    EXPECT_EQ(contents(), printed.substr(0, 512));

    table.close_all_files();
    EXPECT_EQ(contents(), printed);
}

TEST_F(ChannelTest, SelectionLastsForOnePrint) {
    table.open_for_output("ALD.APP", 1);
    print("to the file");
    // No selection precedes these two prints, so they go to the screen although channel 1 is still
    // open.
    table.print_text_line("to the screen");
    table.print_integer_line(4);
    table.close_all_files();
    EXPECT_EQ(contents(), "to the file\r\n");
    EXPECT_EQ(screen.lines, (std::vector<std::string>{"to the screen", " 4 "}));
}

TEST_F(ChannelTest, BadNamesAndNumbersAreRefusedBeforeAnythingIsOpened) {
    struct Case {
        std::string name;
        std::int16_t number;
        int error;
    };
    const std::vector<Case> cases{
        {"", 1, 52},         {"ALD.APP", 0, 52},      {"ALD.APP", 256, 52},
        {"ALD.APP", -1, 52}, {"ALD.APP", -32768, 52}, {"ALD.APP", 32767, 52},
        {"A:B", 0, 68},      {"A<B", 0, 64},  // the name is judged before the number
    };
    // All cases share one table. A refused open must not take up its number, or a later case would
    // raise 55.
    for (const auto& c : cases) {
        EXPECT_EQ(error_raised_by([&] { table.open_for_output(c.name, c.number); }), c.error)
            << c.name << " " << c.number;
    }
    // An empty log shows that the refusals need no call to the system, not even an attempt to
    // open.
    EXPECT_TRUE(files.log.empty());
}

TEST_F(ChannelTest, SelectingAnUnopenedOrInvalidNumberRaises52) {
    table.open_for_output("ALD.APP", 1);
    // Number 255 is allowed but not open, while 256 and -1 are outside the range. Both kinds raise
    // the same error.
    for (const std::int16_t number : {0, 2, 255, 256, -1}) {
        EXPECT_EQ(error_raised_by([&] { table.select_output_channel(number); }), 52) << number;
    }
    table.close_all_files();
    EXPECT_EQ(error_raised_by([&] { table.select_output_channel(1); }), 52);
}

TEST_F(ChannelTest, SameNormalisedNameOrSameNumberIsAlreadyOpen) {
    table.open_for_output("ALD.APP", 1);
    const std::size_t calls = files.log.size();
    // The forms meet after the drive and "./" are dropped, case is ignored and the current
    // directory, /home/member in the fake, is put in front.
    for (const char* name :
         {"ALD.APP", "ald.app", "c:Ald.app", "./ALD.APP", "/home/member/ALD.APP"}) {
        EXPECT_EQ(error_raised_by([&] { table.open_for_output(name, 2); }), 55) << name;
    }
    EXPECT_EQ(error_raised_by([&] { table.open_for_output("OTHER.APP", 1); }), 55);
    // Both kinds of refusal come before the file is touched, so the log has not grown.
    EXPECT_EQ(files.log.size(), calls);

    // The refused opens must leave the first channel and its buffer as they were.
    print("still open");
    table.close_all_files();
    EXPECT_EQ(contents(), "still open\r\n");
    table.open_for_output("ald.app", 1);           // a closed number and name may be opened again
    EXPECT_EQ(files.count("create ald.app"), 1u);  // the host's file keeps the case as typed
}

// One scripted failure while opening. The flag for an existing file matters because creation is
// tried only for a file that is not there.
struct OpenFault {
    Call call;
    int occurrence;
    FileFailure failure;
    bool file_exists;
    int error;
};

TEST_F(ChannelTest, OpenFailuresRaiseTheirNumbersAndLeaveNothingOpen) {
    // The number depends on the step as well as the failure: path_not_found raises 76 from the
    // open but 67 from the creation. A full disk gives 67 here and 61 once data is being written.
    const std::vector<OpenFault> cases{
        {Call::open, 1, FileFailure::path_not_found, false, 76},
        {Call::open, 1, FileFailure::access_denied, true, 75},
        {Call::open, 1, FileFailure::locked, true, 70},
        {Call::open, 1, FileFailure::too_many_open, true, 67},
        {Call::open, 1, FileFailure::no_space, true, 67},
        {Call::open, 1, FileFailure::other, true, 67},
        {Call::open, 1, FileFailure::read_only_medium, true, 70},
        {Call::open, 1, FileFailure::no_medium, true, 71},
        {Call::open, 1, FileFailure::wrong_medium, true, 72},
        {Call::open, 1, FileFailure::no_such_device, true, 68},
        {Call::open, 1, FileFailure::device_error, true, 57},
        {Call::create, 1, FileFailure::access_denied, false, 75},
        {Call::create, 1, FileFailure::no_space, false, 67},  // no room in the directory
        {Call::create, 1, FileFailure::not_found, false, 53},
        {Call::create, 1, FileFailure::path_not_found, false, 67},
        {Call::create, 1, FileFailure::too_many_open, false, 67},
        {Call::create, 1, FileFailure::read_only_medium, false, 70},
        {Call::create, 1, FileFailure::device_error, false, 57},
        {Call::is_device, 1, FileFailure::device_error, true, 57},
        {Call::is_device, 1, FileFailure::other, true, 67},
        {Call::lock, 1, FileFailure::locked, true, 70},
        {Call::lock, 1, FileFailure::locked, false, 70},
        {Call::lock, 1, FileFailure::other, true, 67},
    };
    for (const auto& c : cases) {
        FakeFileSystem fresh;
        if (c.file_exists) fresh.files["ALD.APP"].bytes = "old";
        fresh.fail(c.call, c.failure, c.occurrence);
        ChannelTable t{fresh, screen};
        const auto where = ::testing::Message()
                           << "call " << static_cast<int>(c.call) << "#" << c.occurrence
                           << " failure " << static_cast<int>(c.failure);
        EXPECT_EQ(error_raised_by([&] { t.open_for_output("ALD.APP", 1); }), c.error) << where;
        // When the device check or the lock fails, a handle has already been handed out, so the
        // channel must close it before raising.
        EXPECT_EQ(fresh.open_handles(), 0u) << where;
        EXPECT_EQ(fresh.count("truncate"), 0u) << where;
        // The number must be free again, which selecting shows by raising 52.
        EXPECT_EQ(error_raised_by([&] { t.select_output_channel(1); }), 52) << where;
        if (c.file_exists) {
            // The cut comes only after a successful open, so a refusal leaves the old bytes in
            // place.
            EXPECT_EQ(fresh.files.at("ALD.APP").bytes, "old") << where;
        }
    }
}

TEST_F(ChannelTest, FileSystemWithoutLocksStillOpens) {
    // This lock failure is let through, unlike locked, which raises 70, and other, which raises
    // 67.
    files.fail(Call::lock, FileFailure::locks_unsupported);
    table.open_for_output("ALD.APP", 1);
    print("kept");
    table.close_all_files();
    EXPECT_EQ(contents(), "kept\r\n");
}

// A file that someone else may have put in the application's place: only a regular file of
// ours with one name is written into. The others keep their bytes, and the operator is told why.
TEST_F(ChannelTest, AnExistingFileThatIsNotOurOwnRegularFileIsRefusedWith70) {
    // Each of the three facts objects departs from the default in one respect, so the reason given
    // can come from that respect alone.
    platform::FileFacts device;
    device.regular = false;
    platform::FileFacts foreign;
    foreign.owned_by_user = false;
    foreign.owner = 4242;
    platform::FileFacts linked;
    linked.links = 2;
    const struct {
        platform::FileFacts facts;
        std::string reason;
    } cases[] = {
        {device, "refused, as it is not a regular file"},
        {foreign, "refused, as it belongs to another user (uid 4242)"},
        {linked, "refused, as it has 2 names (hard links)"},
    };
    for (const auto& c : cases) {
        FakeFileSystem fresh;
        // The false marks the file as no character device, so the refusal comes from the facts.
        fresh.files["ALD.APP"] = {"planted", false, c.facts};
        ChannelTable t{fresh, screen};
        const auto error =
            error_of([&] { t.open_for_output("ALD.APP", 1, ExistingFile::own_regular); });
        ASSERT_TRUE(error) << c.reason;
        EXPECT_EQ(error->number, 70);
        ASSERT_TRUE(error->detail);
        EXPECT_EQ(error->detail->file, "ALD.APP");
        EXPECT_EQ(error->detail->reason, c.reason);
        EXPECT_EQ(fresh.open_handles(), 0u);
        // The facts are judged before the lock is asked for, so a refused file is not even locked.
        EXPECT_EQ(fresh.count("lock"), 0u);
        EXPECT_EQ(fresh.files.at("ALD.APP").bytes, "planted");
        // The rule is the application file's: a name opened without it may be a device.
        EXPECT_EQ(error_raised_by([&] { t.open_for_output("ALD.APP", 1); }), 0) << c.reason;
    }
    // A pipe with no reader, or a device node with no device, cannot even be opened.
    files.files["ALD.APP"].bytes = "planted";
    // Opened by name without the rule, this failure raises 68. With own_regular it becomes 70 and
    // carries the same reason as a file that is not regular.
    files.fail(Call::open, FileFailure::no_such_device, 1, ENXIO);
    const auto special =
        error_of([&] { table.open_for_output("ALD.APP", 1, ExistingFile::own_regular); });
    ASSERT_TRUE(special && special->detail);
    EXPECT_EQ(special->number, 70);
    EXPECT_EQ(special->detail->reason, "refused, as it is not a regular file");
}

// A file that its keeper made (new, and locked by the keeper): the channel writes it as a file it
// opened by name, and a failed creation raises what a failed creation by name would.
TEST_F(ChannelTest, AFileMadeElsewhereIsWrittenAsOneOpenedByName) {
    const platform::OpenResult made = files.open_or_create_for_writing("store/tmp/A.APP");
    // Removes the entries of the creation above, so the log holds the channel's own calls.
    files.log.clear();
    table.open_created_file(made, "store/tmp/A.APP", 1);
    const std::string line(600, 'x');
    print(line);
    table.close_all_files();
    EXPECT_EQ(contents("store/tmp/A.APP"), line + "\r\n");
    // No device check, lock or cut appears, as the file arrives new and locked. The 602 bytes
    // leave as 512 while printing and 90 at the close.
    EXPECT_EQ(files.log, (std::vector<std::string>{"write 512", "write 90", "sync", "close"}));

    const struct {
        FileFailure failure;
        int system_error;
        int number;
    } failures[] = {{FileFailure::no_space, ENOSPC, 67}, {FileFailure::access_denied, EACCES, 75}};
    for (const auto& c : failures) {
        const auto error = error_of([&] {
            // Stands for a creation that failed elsewhere: no handle, a failure and the system's
            // number. The table has to raise it and leave channel 1 unopened.
            table.open_created_file({{}, c.failure, c.system_error, true}, "store/tmp/B.APP", 1);
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->number, c.number);
        ASSERT_TRUE(error->detail);
        EXPECT_EQ(error->detail->file, "store/tmp/B.APP");
        EXPECT_EQ(error->detail->system_error, c.system_error);
        EXPECT_EQ(error_raised_by([&] { table.select_output_channel(1); }), 52);
    }
}

// One scripted failure while the buffer is written or the channel closed, with the error it raises
// and whether the channel survives.
struct FlushFault {
    const char* what;
    Call call;
    FileFailure failure;
    // Bytes the fake still takes. Together with FileFailure::none it gives a short write that the
    // system does not report as a failure.
    std::size_t room;
    // Decides when the data is written: a 600-byte line overflows the buffer during the print, a
    // short one waits for the close.
    bool at_close;
    int error;
    // True when the channel is gone after the error. A failure at the close drops it in each case,
    // a failure during a print only when the disk is full or the write falls short.
    bool dropped;
};

TEST_F(ChannelTest, FlushAndCloseFailuresRaiseTheirNumbers) {
    constexpr std::size_t all = std::numeric_limits<std::size_t>::max();
    const std::vector<FlushFault> cases{
        {"print: write finds the disk full", Call::write, FileFailure::no_space, all, false, 61,
         true},
        {"print: write falls short", Call::write, FileFailure::none, 100, false, 61, true},
        {"print: write device error", Call::write, FileFailure::device_error, all, false, 57,
         false},
        {"print: write-protected", Call::write, FileFailure::read_only_medium, all, false, 70,
         false},
        {"print: write locked", Call::write, FileFailure::locked, all, false, 70, false},
        {"print: write refused", Call::write, FileFailure::other, all, false, 75, false},
        {"print: cut refused", Call::truncate, FileFailure::access_denied, all, false, 75, false},
        {"close: write falls short", Call::write, FileFailure::none, 5, true, 61, true},
        {"close: write device error", Call::write, FileFailure::device_error, all, true, 57, true},
        {"close: write refused", Call::write, FileFailure::other, all, true, 75, true},
        {"close: cut refused", Call::truncate, FileFailure::access_denied, all, true, 75, true},
        {"close: sync device error", Call::sync, FileFailure::device_error, all, true, 57, true},
        {"close: sync finds the disk full", Call::sync, FileFailure::no_space, all, true, 61, true},
        {"close: sync refused", Call::sync, FileFailure::other, all, true, 75, true},
        {"close: close device error", Call::close, FileFailure::device_error, all, true, 57, true},
        {"close: close finds the disk full", Call::close, FileFailure::no_space, all, true, 61,
         true},
        {"close: close refused", Call::close, FileFailure::other, all, true, 75, true},
    };
    for (const auto& c : cases) {
        FakeFileSystem fresh;
        fresh.files["ALD.APP"].bytes = "old";
        fresh.fail(c.call, c.failure);
        fresh.room = c.room;
        ChannelTable t{fresh, screen};
        t.open_for_output("ALD.APP", 1);
        const std::string line = c.at_close ? "short line" : std::string(600, 'x');
        // Whichever call raises first ends the sequence, so in the print cases close_all_files()
        // is not reached here.
        const int error = error_raised_by([&] {
            t.select_output_channel(1);
            t.print_text_line(line);
            t.close_all_files();
        });
        EXPECT_EQ(error, c.error) << c.what;
        if (c.dropped) {
            EXPECT_EQ(fresh.open_handles(), 0u) << c.what;
            EXPECT_EQ(error_raised_by([&] { t.select_output_channel(1); }), 52) << c.what;
        } else {
            // Still open, its buffer emptied: the bytes of the failed write are lost.
            EXPECT_EQ(fresh.open_handles(), 1u) << c.what;
            EXPECT_EQ(error_raised_by([&] { t.select_output_channel(1); }), 0) << c.what;
            const std::size_t before = fresh.log.size();
            // The close neither writes nor cuts again, even where the cut was what failed.
            // Selecting the channel above wrote nothing either.
            t.close_all_files();
            EXPECT_EQ(std::vector<std::string>(fresh.log.begin() + before, fresh.log.end()),
                      (std::vector<std::string>{"sync", "close"}))
                << c.what;
        }
        // Released once, never closed a second time, and the end sequence finds nothing left.
        EXPECT_EQ(fresh.count("close"), 1u) << c.what;
        EXPECT_EQ(error_raised_by([&] { t.close_all_files(); }), 0) << c.what;
        if (c.room != all) {
            // The bytes that did fit stay in the file, 100 or 5 of them, and the three old bytes
            // were cut before.
            EXPECT_EQ(fresh.files.at("ALD.APP").bytes.size(), c.room) << c.what;
        }
    }
}

TEST_F(ChannelTest, FailuresFromTheSystemCarryTheFileAndTheSystemsErrorNumber) {
    struct Case {
        Call call;
        FileFailure failure;
        int system_error;
        int error;
    };
    const std::vector<Case> cases{
        {Call::open, FileFailure::read_only_medium, EROFS, 70},
        {Call::create, FileFailure::access_denied, EACCES, 75},
        {Call::lock, FileFailure::locked, EWOULDBLOCK, 70},
        {Call::write, FileFailure::no_space, ENOSPC, 61},
        {Call::truncate, FileFailure::device_error, EIO, 57},
        {Call::sync, FileFailure::device_error, EIO, 57},
        {Call::close, FileFailure::no_space, EDQUOT, 61},
    };
    for (const Case& c : cases) {
        FakeFileSystem fresh;
        // Each case fails the first call of its kind, so the sequence below ends at the open, the
        // print or the close, depending on the call chosen.
        fresh.fail(c.call, c.failure, 1, c.system_error);
        ChannelTable t{fresh, screen};
        const auto error = error_of([&] {
            t.open_for_output("sub\\ald.app", 1);
            t.select_output_channel(1);
            t.print_text_line("line");
            t.close_all_files();
        });
        ASSERT_TRUE(error) << c.system_error;
        EXPECT_EQ(error->number, c.error) << c.system_error;
        ASSERT_TRUE(error->detail) << c.system_error;
        // The error names the file as the host sees it, with the backslash turned into a slash and
        // the case as typed.
        EXPECT_EQ(error->detail->file, "sub/ald.app") << c.system_error;
        EXPECT_EQ(error->detail->system_error, c.system_error);
    }

    // Neither a refusal of the program's own nor a write that fell short without a word from
    // the system has anything to add.
    table.open_for_output("ALD.APP", 1);
    // The number is 2, so it is the name that is refused, and the refusal comes from the table
    // without a system error to report.
    const auto already_open = error_of([&] { table.open_for_output("ALD.APP", 2); });
    ASSERT_TRUE(already_open);
    EXPECT_FALSE(already_open->detail);
    // Room for one byte of the six in "line" and its line end. The print only fills the buffer,
    // and the write at the close falls short, which raises 61.
    files.room = 1;
    const auto fell_short = error_of([&] {
        print("line");
        table.close_all_files();
    });
    ASSERT_TRUE(fell_short);
    EXPECT_EQ(fell_short->number, 61);
    EXPECT_FALSE(fell_short->detail);
}

TEST_F(ChannelTest, KeyboardAndPipeAreRefusedAndMissingPortsUnavailable) {
    struct Case {
        const char* name;
        int error;
    };
    // The fake holds none of the port devices, so opening them fails and raises 68. KYBD: raises
    // 54, since it cannot be opened for output.
    for (const auto& c : {Case{"KYBD:", 54}, Case{"kybd:x", 54}, Case{"PIPE:", 68},
                          Case{"LPT1:", 68}, Case{"lpt3:", 68}, Case{"COM2:9600,N,8,1", 68}}) {
        EXPECT_EQ(error_raised_by([&] { table.open_for_output(c.name, 1); }), c.error) << c.name;
    }
    EXPECT_EQ(files.open_handles(), 0u);
    // Ports count from 1 and the system's devices from 0, so LPT1 is lp0 and COM2 is ttyS1. The
    // settings behind the colon are no part of the path.
    EXPECT_EQ(files.count("open /dev/lp0"), 1u);
    EXPECT_EQ(files.count("open /dev/lp2"), 1u);
    EXPECT_EQ(files.count("open /dev/ttyS1"), 1u);
}

TEST_F(ChannelTest, ScreenDevicesPrintToTheScreen) {
    table.open_for_output("SCRN:", 2);
    // Two channels may lead to the screen at the same time, and device names are recognised in
    // either case.
    table.open_for_output("cons:", 3);
    table.select_output_channel(2);
    table.print_text_line("on the screen");
    table.select_output_channel(3);
    table.print_integer_line(7);
    table.close_all_files();
    EXPECT_EQ(screen.lines, (std::vector<std::string>{"on the screen", " 7 "}));
    // The screen is reached through ScreenLines alone, so neither opening nor closing such a
    // channel touches the file system.
    EXPECT_TRUE(files.log.empty());
    EXPECT_EQ(error_raised_by([&] { table.select_output_channel(2); }), 52);
}

TEST_F(ChannelTest, CharacterDeviceGetsEachPrintAtOnceWithout0x1A) {
    for (const char* name : {"/dev/tty", "COM1:9600,N,8,1"}) {
        FakeFileSystem fresh;
        fresh.files["/dev/tty"].character_device = true;
        fresh.files["/dev/ttyS0"].character_device = true;
        ChannelTable t{fresh, screen};
        t.open_for_output(name, 1);
        EXPECT_EQ(fresh.count("raw"), 1u) << name;
        // A device is switched to raw transfer and not locked, unlike a regular file.
        EXPECT_EQ(fresh.count("lock"), 0u) << name;
        t.select_output_channel(1);
        t.print_text_line(
            "a\x1A"
            "b");
        // The first entry is "open " and the path, so cutting five characters gives the device
        // file behind the name, /dev/ttyS0 for COM1.
        const std::string device = fresh.log.front().substr(5);
        EXPECT_EQ(fresh.files.at(device).bytes, "ab\r\n") << name;
        // Four bytes are left once 0x1A is dropped, and each is written by itself during the
        // print.
        EXPECT_EQ(fresh.count("write 1"), 4u) << name;
        t.close_all_files();
        EXPECT_EQ(fresh.count("truncate"), 0u) << name;
        // The count has not changed, as a device has no buffer for the close to empty.
        EXPECT_EQ(fresh.count("write 1"), 4u) << name;
        EXPECT_EQ(fresh.open_handles(), 0u) << name;
    }
}

TEST_F(ChannelTest, CharacterDeviceThatRefusesRawTransferRaises57) {
    for (const char* name : {"/dev/tty", "COM1:"}) {
        FakeFileSystem fresh;
        fresh.files["/dev/tty"].character_device = true;
        fresh.files["/dev/ttyS0"].character_device = true;
        // A failure of kind other raises 67 at the open or the lock, but here 57, and the handle
        // already received is closed.
        fresh.fail(Call::set_raw, FileFailure::other);
        ChannelTable t{fresh, screen};
        EXPECT_EQ(error_raised_by([&] { t.open_for_output(name, 1); }), 57) << name;
        EXPECT_EQ(fresh.open_handles(), 0u) << name;
    }
}

TEST_F(ChannelTest, CharacterDeviceWriteFailuresRaise57) {
    files.files["/dev/tty"].character_device = true;
    table.open_for_output("/dev/tty", 1);
    // Opening a device writes nothing, so occurrence 1 is the first byte of the print below. On a
    // regular file the same failure would raise 75.
    files.fail(Call::write, FileFailure::other, 1);
    EXPECT_EQ(error_raised_by([&] { print("x"); }), 57);
    // The next write takes nothing and reports no failure. The print gets as far as writing only
    // because the failure before it left the channel open, otherwise selecting would raise 52.
    files.room = 0;
    EXPECT_EQ(error_raised_by([&] { print("y"); }), 57);
    EXPECT_EQ(files.open_handles(), 0u);  // a short write drops the channel
}

}  // namespace
}  // namespace host

// The whole program treated badly: a line dropped at any question, random keys, sizes and
// terminal types, floods of redirected input, and adverts that are huge, endless or hostile.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/polling.hpp"
#include "tests/terminal/program_fixture.hpp"
#include "tests/terminal/terminal_harness.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define ALDORAN_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALDORAN_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace terminal_test {
namespace {

using namespace std::chrono_literals;

// The sanitizer's shadow memory and quarantine make the program's own footprint unmeasurable;
// the plain build measures it.
constexpr bool kMemoryMeasurable =
#if defined(ALDORAN_UNDER_ADDRESS_SANITIZER)
    false;
#else
    true;
#endif
constexpr const char* kNotMeasurable =
    "memory is measured in the build without AddressSanitizer, whose shadow memory dwarfs the "
    "program's";
constexpr long kMemoryLimitKb = 8 * 1024;

bool wait_for_prompt(TerminalSession& session, const std::string& prompt,
                     std::chrono::milliseconds deadline = 10s) {
    return session.wait_until(
        [&](const TerminalSession& s) {
            if (!s.cursor_visible() || s.cursor_col() <= static_cast<int>(prompt.size())) {
                return false;
            }
            // Cell by cell: what comes before the prompt may be any glyph, of any length in UTF-8.
            std::string before;
            for (int col = s.cursor_col() - static_cast<int>(prompt.size()); col < s.cursor_col();
                 ++col) {
                before += s.cell(s.cursor_row(), col).text;
            }
            return before == prompt;
        },
        deadline);
}

// Whether a process of this group still runs (a zombie, not yet reaped by the harness, does not).
bool group_runs(pid_t group) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid pgrp ...; comm may hold blanks and brackets.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        char state = 0;
        pid_t parent = 0;
        pid_t process_group = 0;
        fields >> state >> parent >> process_group;
        if (process_group == group && state != 'Z') return true;
    }
    return false;
}

// No process of the program's group (the program and what it started) is left.
bool group_gone(pid_t group) {
    return test_support::eventually([group] { return !group_runs(group); }, 1s);
}

// The peak resident size of a running process, from the kernel's own count.
long peak_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

bool crashed(int status) {
    for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGKILL}) {
        if (status == 128 + signal) return true;
    }
    return false;
}

// ---- A dropped line at each question of the courier's way through the dialogue ----

struct Question {
    std::string prompt;
    std::string answer;
};

std::vector<Question> courier_questions() {
    std::vector<Question> q{{"Press Any Key to Begin...", ""},
                            {"Handle: ", "handle"},
                            {"Short Handle: ", "short"},
                            {"Real Name: ", "real name"},
                            {"Age: ", "19"},
                            {"Street Address: ", "street"},
                            {"City: ", "Irvine"},
                            {"State: ", "CA"},
                            {"Voice Phone Number: ", "555-0100"},
                            {"Where'd You Get This App? ", "a board"},
                            {"You want to be a: ", "1"},
                            {"Modem Type and Speed:", "c1"}};
    int answer = 2;
    for (int list = 0; list < 3; ++list) {
        for (const char* item : {"1) ", "2) ", "3) "})
            q.push_back({item, "c" + std::to_string(answer++)});
    }
    for (const char* prompt :
         {"Define UC: ", "Define RZR: ", "Define PTG: ", "What Time of Day Do You Call Out? ",
          "How Many Hours a Day and Days a Week Do You Modem? "}) {
        q.push_back({prompt, "c" + std::to_string(answer++)});
    }
    q.push_back({"Are You Willing To Call LD? (Y/N) ", "n"});
    q.push_back({"What Area Code Do You Call? ", "714"});
    q.push_back({"press ENTER when done reading", ""});
    return q;
}

class HangUp : public ::testing::TestWithParam<int> {};

// The answers before the question, redirected and cut short there: the program ends at the end of
// its input, and ALD.APP holds what was printed to it up to that question.
std::optional<std::string> file_when_input_ends_at(int question) {
    WorkFolder folder;
    folder.write("aldoran.add", "Join us!\r\n");
    std::string input;
    const std::vector<Question> q = courier_questions();
    for (int i = 0; i < question; ++i)
        input += q[static_cast<std::size_t>(i)].answer + "\r";
    run_redirected(folder, input);
    return folder.read("ALD.APP");
}

TEST_P(HangUp, AtAnyQuestionEndsAtOnceKeepingThePrintedLines) {
    const int question = GetParam();
    const std::vector<Question> q = courier_questions();
    WorkFolder folder;
    folder.write("aldoran.add", "Join us!\r\n");
    TerminalSession session(program_in(folder));
    for (int i = 0; i <= question; ++i) {
        const Question& asked = q[static_cast<std::size_t>(i)];
        ASSERT_TRUE(wait_for_prompt(session, asked.prompt))
            << "waiting for \"" << asked.prompt << "\"\n"
            << session.screen_text();
        if (i < question) session.type(asked.answer + "\r");
    }
    const auto dropped = std::chrono::steady_clock::now();
    session.hang_up();
    const std::optional<int> status = session.wait_exit(1s);
    ASSERT_TRUE(status.has_value()) << "still running a second after the hang-up";
    EXPECT_LT(std::chrono::steady_clock::now() - dropped, 1s);
    EXPECT_FALSE(crashed(*status)) << "status " << *status;
    EXPECT_TRUE(group_gone(session.pid())) << "something of the program's group still runs";
    EXPECT_EQ(folder.read("ALD.APP"), file_when_input_ends_at(question));
    if (question == static_cast<int>(q.size()) - 1) {
        // At the last question the application is complete.
        const std::optional<std::string> file = folder.read("ALD.APP");
        ASSERT_TRUE(file.has_value());
        EXPECT_NE(file->find("c15\r\nn\r\n"), std::string::npos) << *file;
    }
}

INSTANTIATE_TEST_SUITE_P(CourierPath, HangUp,
                         ::testing::Range(0, static_cast<int>(courier_questions().size())));

// ---- Random keys, sizes and terminal types ----

const std::vector<std::string> kTerms{
    "xterm-256color", "xterm", "screen", "tmux-256color", "linux",         "ansi",
    "syncterm",       "dumb",  "",       "vt100",         "nonsense-term", "pcansi-m"};
const std::vector<std::string> kSequences{"\x1b[A",    "\x1b[B",       "\x1b[C",
                                          "\x1b[D",    "\x1bOA",       "\x1b[1;5D",
                                          "\x1b[1;5C", "\x1b[H",       "\x1b[F",
                                          "\x1b[2~",   "\x1b[3~",      "\x1b[5~",
                                          "\x1b[6~",   "\x1b[15~",     "\x1bOP",
                                          "\x1b[Z",    "\x1b[24;2~",   "\x1b",
                                          "\x1b[",     "\x1b[1;",      "\x1b[999999999~",
                                          "\x1bx",     "\x1b\x1b",     "\x7f",
                                          "\x08",      "\t",           "\r",
                                          "\r\n",      "\x15",         "\x1b[12;40R",
                                          "\xc3\xa9",  "\xe2\x95\x94", "\xf0\x9f\x98\x80",
                                          "\xff",      "\x80",         "\x00",
                                          "\x1b[200~", "\x1b[?1;2c"};

// Keys as a person or a line noise would send them: letters, digits, editing keys, escape
// sequences, pieces of them, and stray bytes; rarely the break key.
std::string random_keys(std::mt19937& random) {
    std::string keys;
    const int count = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
        const unsigned pick = random() % 100;
        if (pick < 45) {
            keys += static_cast<char>(0x20 + random() % 95);
        } else if (pick < 85) {
            keys += kSequences[random() % kSequences.size()];
        } else if (pick < 99) {
            keys += static_cast<char>(random() % 256);
        } else {
            keys += '\x03';
        }
    }
    return keys;
}

class RandomSessions : public ::testing::TestWithParam<int> {};

// Ends every way a session can: finished, broken off, or stopped by SIGTERM; it must end at once,
// without a crash or a sanitizer report, and leave the terminal as it found it.
TEST_P(RandomSessions, EndCleanlyWithTheTerminalGivenBack) {
    constexpr int kSessionsPerShard = 25;
    const std::vector<std::pair<int, int>> sizes{{25, 80},  {24, 80}, {40, 120}, {43, 80},
                                                 {50, 132}, {20, 60}, {25, 40},  {5, 10}};
    for (int n = 0; n < kSessionsPerShard; ++n) {
        const unsigned seed = static_cast<unsigned>(GetParam() * 1000 + n);
        std::mt19937 random(seed);
        WorkFolder folder;
        if (random() % 2 == 0) folder.write("aldoran.add", "\x1b[1;33mJoin\x1b[0m us!\r\n");
        SessionOptions options = program_in(folder);
        options.term = kTerms[random() % kTerms.size()];
        const auto [rows, cols] = sizes[random() % sizes.size()];
        options.rows = rows;
        options.cols = cols;
        SCOPED_TRACE("seed " + std::to_string(seed) + " TERM=" + options.term + " " +
                     std::to_string(rows) + "x" + std::to_string(cols));
        TerminalSession session(options);
        // Keys typed before the program has taken the terminal would be the terminal's
        // signals, not the program's keys: the first screen comes first.
        ASSERT_TRUE(session.wait_until([](const TerminalSession& s) {
            return !s.output_bytes().empty() && (s.child_terminal_modes().c_lflag & ISIG) == 0;
        })) << session.screen_text();
        const int chunks = 5 + static_cast<int>(random() % 40);
        for (int i = 0; i < chunks && !session.exited(); ++i) {
            if (random() % 8 == 0) {
                const auto [r, c] = sizes[random() % sizes.size()];
                session.resize(r, c);
            }
            session.type(random_keys(random));
            if (random() % 4 == 0)
                session.wait_until([](const TerminalSession&) { return false; }, 5ms);
        }
        std::optional<int> status = session.wait_exit(20ms);
        if (!status) {
            ASSERT_EQ(::kill(session.pid(), SIGTERM), 0);
            status = session.wait_exit(2s);
        }
        ASSERT_TRUE(status.has_value()) << "a terminating signal was not acted on";
        EXPECT_FALSE(crashed(*status)) << "status " << *status << "\n" << session.screen_text();
        const termios modes = session.child_terminal_modes();
        EXPECT_TRUE(modes.c_lflag & ICANON) << "line editing given back";
        EXPECT_TRUE(modes.c_lflag & ECHO) << "echo given back";
        EXPECT_TRUE(modes.c_lflag & ISIG) << "signal keys given back";
        EXPECT_TRUE(session.cursor_visible());
        // The last scroll region set is taken back, and the last pen is the terminal's own.
        const std::string& bytes = session.output_bytes();
        static const std::regex region(R"(\x1b\[[0-9]*;?[0-9]*r)");
        static const std::regex pen(R"(\x1b\[[0-9;]*m)");
        std::string last_region;
        std::string last_pen;
        for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), region);
             it != std::sregex_iterator(); ++it) {
            last_region = it->str();
        }
        for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), pen);
             it != std::sregex_iterator(); ++it) {
            last_pen = it->str();
        }
        EXPECT_TRUE(last_region.empty() || last_region == "\x1b[r") << "scroll region left set";
        EXPECT_TRUE(last_pen.empty() || last_pen == "\x1b[0m" || last_pen == "\x1b[m")
            << "pen left at " << last_pen.substr(1);
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomSessions, ::testing::Range(0, 8));

// ---- Floods of redirected input ----

struct Flood {
    const char* name;
    bool random;
};

void PrintTo(const Flood& flood, std::ostream* os) {
    *os << flood.name;
}

class RedirectedFlood : public ::testing::TestWithParam<Flood> {};

std::string flood_bytes(const Flood& flood) {
    constexpr std::size_t kSize = 10 * 1000 * 1000;
    if (!flood.random) return std::string(kSize, 'a');
    std::mt19937 random(11);
    std::string bytes(kSize, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

TEST_P(RedirectedFlood, EndsWithoutACrashInLittleMemory) {
    WorkFolder folder;
    folder.write(".input", flood_bytes(GetParam()));
    SessionOptions options = program_in(folder);
    options.stdin_from_pty = false;
    options.stdin_file = folder.path() + "/.input";
    options.stdout_to_pty = false;
    options.stdout_file = folder.path() + "/.stdout";
    std::optional<int> status;
    {
        TerminalSession session(options);
        status = session.wait_exit(120s);
    }
    ASSERT_TRUE(status.has_value()) << "still running after two minutes";
    EXPECT_FALSE(crashed(*status)) << "status " << *status;
    if (!kMemoryMeasurable) GTEST_SKIP() << kNotMeasurable;
    // The harness reaped the program: its peak is among this process's children's.
    rusage usage{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, kMemoryLimitKb) << "peak resident size in KB";
}

// Every byte goes out, in writes of many bytes: at most one for each read of the input (the output
// is flushed before the program waits for more) and a few at the end.
TEST_P(RedirectedFlood, IsAnsweredInLargeWrites) {
    WorkFolder folder;
    {
        SessionOptions probe = program_in(folder);
        probe.argv = {"strace", "-o", "/dev/null", "true"};
        TerminalSession session(probe);
        if (session.wait_exit() != 0) GTEST_SKIP() << "strace cannot trace processes here";
    }
    folder.write(".input", flood_bytes(GetParam()));
    const std::string trace = folder.path() + "/.trace";
    SessionOptions options = program_in(folder);
    options.argv = {"strace", "-o", trace, "-e", "trace=read,write", build_dir_binary()};
    // The leak checker cannot run under a tracer; the sanitizer build finds leaks everywhere else.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    options.env.emplace_back(
        "ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0");
    options.stdin_from_pty = false;
    options.stdin_file = folder.path() + "/.input";
    options.stdout_to_pty = false;
    options.stdout_file = folder.path() + "/.stdout";
    {
        TerminalSession session(options);
        ASSERT_TRUE(session.wait_exit(300s).has_value());
    }
    std::istringstream lines(folder.read(".trace").value_or(""));
    long reads = 0;
    long writes = 0;
    long bytes = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("read(0,", 0) == 0) ++reads;
        if (line.rfind("write(1,", 0) != 0) continue;
        ++writes;
        bytes += std::stol(line.substr(line.rfind('=') + 1));
    }
    const auto output = folder.read(".stdout").value_or("");
    EXPECT_EQ(bytes, static_cast<long>(output.size()));
    ASSERT_GT(writes, 0);
    EXPECT_LE(writes, reads + 4) << bytes << " bytes in " << writes << " writes, " << reads
                                 << " reads of the input";
}

INSTANTIATE_TEST_SUITE_P(TenMegabytes, RedirectedFlood,
                         ::testing::Values(Flood{"of_one_letter", false},
                                           Flood{"of_random_bytes", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Adverts ----

class Adverts : public ::testing::Test {
  protected:
    void make_interpreter(const std::string& script) {
        const std::string path = folder.path() + "/.interpreter";
        folder.write(".interpreter", "#!/bin/sh\n" + script + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        interpreter = path;
    }
    TerminalSession start() {
        SessionOptions options = program_in(folder);
        if (!interpreter.empty()) options.env = {{"COMSPEC", interpreter}};
        return TerminalSession(options);
    }
    void expect_bounded_memory(const TerminalSession& session) {
        if (!kMemoryMeasurable) return;
        const long peak = peak_kb(session.pid());
        EXPECT_GT(peak, 0);
        EXPECT_LT(peak, kMemoryLimitKb) << "peak resident size in KB";
    }
    WorkFolder folder;
    std::string interpreter;
};

struct AdvertCase {
    const char* name;
    std::string (*bytes)();
};

void PrintTo(const AdvertCase& advert, std::ostream* os) {
    *os << advert.name;
}

class AdvertsThatEnd : public Adverts, public ::testing::WithParamInterface<AdvertCase> {};

std::string huge_advert() {
    std::string text;
    for (int line = 0; text.size() < 5'000'000; ++line)
        text += "\x1b[1;3" + std::to_string(line % 8) + "mline " + std::to_string(line) +
                " of a huge advert \xdb\xdb\xb0\xb1\xb2\x1b[0m\r\n";
    return text;
}

std::string random_advert() {
    std::mt19937 random(5);
    std::string bytes(200'000, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
        if (c == '\x1a') c = ' ';  // the end of the advert's text
    }
    return bytes;
}

// Sequences meant to hurt a terminal emulator: huge and many numbers, strings that never end,
// nesting, switches of character set and screen, and queries that ask for answers.
std::string hostile_advert() {
    std::string bytes;
    bytes += "\x1b[" + std::string(5000, '9') + "m";
    // More numbers than a terminal emulator keeps, a repeat before any character, C1 controls
    // written in UTF-8, and characters cut short by controls.
    bytes += "\x1b[";
    for (int i = 0; i < 40; ++i)
        bytes += "1;";
    bytes +=
        "m\x1b[b\x1b[5b\xc2\x9b"
        "2J\xc2\x85\xe2\x95\x1b[m\xc3\r\xc3\xa9";
    bytes += "\x1b[99999;99999H\x1b[99999A\x1b[-1;-1H\x1b[0;0r\x1b[9999;1r";
    bytes += "\x1b]0;" + std::string(100'000, 't');  // a title never ended
    bytes += "\x07\x1bP" + std::string(50'000, 'd') + "\x1b\\";
    bytes += "\x1b[?1049h\x1b[?3h\x1b[?6h\x1b#8\x1b(0lqk\x1b(B\x1b[6n\x1b[c\x1b[>c\x1b[5n";
    for (int i = 0; i < 2000; ++i)
        bytes += "\x1b[" + std::to_string(i) + "@\x1b[" + std::to_string(i) +
                 "L\x1bM\x1b"
                 "D";
    bytes +=
        "\x1b[?1049l\x1b[?3l\x1b[?6l\x1b[r\x1b[0m\x1b"
        "c";
    return bytes;
}

TEST_P(AdvertsThatEnd, LetTheTitleComeInBoundedMemory) {
    folder.write("aldoran.add", GetParam().bytes());
    TerminalSession session = start();
    ASSERT_TRUE(wait_for_prompt(session, "Press Any Key to Begin...", 60s))
        << "cursor " << (session.cursor_visible() ? "shown" : "hidden") << " at "
        << session.cursor_row() << "," << session.cursor_col() << "\n"
        << session.screen_text();
    expect_bounded_memory(session);
    session.type("\r");
    EXPECT_TRUE(wait_for_prompt(session, "Handle: ")) << session.screen_text();
    ASSERT_EQ(::kill(session.pid(), SIGTERM), 0);
    const std::optional<int> status = session.wait_exit(2s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 128 + SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AdvertsThatEnd,
                         ::testing::Values(AdvertCase{"huge", huge_advert},
                                           AdvertCase{"random_bytes", random_advert},
                                           AdvertCase{"hostile_sequences", hostile_advert}),
                         [](const auto& info) { return std::string(info.param.name); });

// An interpreter that says who it is and then never stops printing.
constexpr const char* kEndless =
    "echo $$ > .pid; i=0; while :; do i=$((i+1)); echo \"spam $i\"; done";

// Half a second of it.
void keep_printing(TerminalSession& session) {
    session.wait_until([](const TerminalSession&) { return false; }, 500ms);
}

// Ctrl-C stops it and the dialogue goes on; memory stays bounded however long it prints.
TEST_F(Adverts, AnEndlessOneStopsAtCtrlC) {
    make_interpreter(kEndless);
    TerminalSession session = start();
    ASSERT_TRUE(session.wait_for_text("spam", 30s)) << session.screen_text();
    keep_printing(session);
    expect_bounded_memory(session);
    session.type("\x03");
    ASSERT_TRUE(wait_for_prompt(session, "Press Any Key to Begin...")) << session.screen_text();
    expect_bounded_memory(session);
    EXPECT_FALSE(session.exited());
}

TEST_F(Adverts, AnEndlessOneEndsWithTheProgramAtSigterm) {
    make_interpreter(kEndless);
    TerminalSession session = start();
    ASSERT_TRUE(session.wait_for_text("spam", 30s)) << session.screen_text();
    keep_printing(session);
    const pid_t interpreter_pid = std::stoi(folder.read(".pid").value_or("0"));
    ASSERT_GT(interpreter_pid, 0);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(session.pid(), SIGTERM), 0);
    const std::optional<int> status = session.wait_exit(2s);
    ASSERT_TRUE(status.has_value()) << "SIGTERM was not acted on";
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s);
    EXPECT_EQ(*status, 128 + SIGTERM);
    EXPECT_TRUE(group_gone(session.pid()));
    EXPECT_NE(::kill(interpreter_pid, 0), 0) << "the interpreter still runs";
    EXPECT_TRUE(session.child_terminal_modes().c_lflag & ICANON);
    EXPECT_TRUE(session.cursor_visible());
}

}  // namespace
}  // namespace terminal_test

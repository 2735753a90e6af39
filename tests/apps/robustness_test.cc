// Bad input and faults, end to end: the real programs are run on listings
// that are huge, sparse, random or no files at all, and on a medium that
// fills up, and must neither crash, hang nor lose a file, and must tell the
// user the truth about the names file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "conversion/names_file_writer.h"
#if KEDRA_PTY_TESTS
#include "support/pty_session.h"
#endif
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kedra::testing {
namespace {

const std::string kTrailer = "#\r\n#Thank you for using the KEDRA v2.1 utility, \r\n" +
                             std::string(kAuthorshipLine) + "\r\n";

// One of the programs, told to convert the file LIST of a directory into
// TEMPFILE.KDR there (or, for kedra2, into a destination of the test's).
struct Converter {
  std::string program;
  std::string destination;  // the names file, by its host name

  ProgramInput input(const TempDir& dir) const {
    ProgramInput in;
    in.working_directory = dir.path();
    if (program == "kedraf") {
      in.environment = {"TEMPFILE=list.txt"};
      in.no_input = true;
    } else {
      in.standard_input = "list\r\n" + destination + "\r\n";
    }
    return in;
  }
  ProgramRun run(const TempDir& dir) const { return run(input(dir)); }
  ProgramRun run(const ProgramInput& in) const { return run_program(built_program(program), in); }
};

void PrintTo(const Converter& c, std::ostream* out) {
  *out << c.program << " -> " << c.destination;
}

const Converter kKedraf{"kedraf", "TEMPFILE.KDR"};
const Converter kKedra2{"kedra2", "TEMPFILE.KDR"};
const Converter kKedra2OverTheListing{"kedra2", "LIST"};

std::string test_name(const ::testing::TestParamInfo<Converter>& info) {
  std::string name = info.param.program + "_" + info.param.destination;
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

std::set<std::string> files_in(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  return names;
}

std::string station_line(int number) {
  char line[64];
  std::snprintf(line, sizeof line, "%-7dST%-10d[    1A2B]  [    %08X]\r\n", number % 100000, number,
                static_cast<unsigned>(number) * 2654435761u);
  return line;
}

// A title, then station lines: `records` records in all.
std::string station_listing(int records) {
  std::string listing = "Stations on SERVER1\r\n";
  for (int i = 1; i < records; ++i) listing += station_line(i);
  return listing;
}

// A station record padded to `length` bytes with its line end: its start,
// a run of one byte repeated, its end. Past 32,766 bytes a record keeps only
// its start, and the entry comes from that start alone.
struct PaddedRecord {
  std::string start;
  char padding;
  std::string end;
};

// Three kinds in turn: text, blanks before the line end (which go), and a
// quoted record whose padding holds commas and line ends.
const std::vector<PaddedRecord> kPaddedKinds = {
    {"1      FRONTDESK   [    1A2B]  [    1B2C3D4E];", 'X', "\r\n"},
    {"1      FRONTDESK   [    1A2B]  [    1B2C3D4E]", ' ', "\r\n"},
    {"\"1      FRONTDESK   [    1A2B]  [    1B2C3D4E] ,\r\n", ',', "\n\"\r\n"},
};

// `count` records of `length` bytes each, written through a small buffer:
// the test process stays small, since a run's peak memory counts the
// tester's own at the start.
void write_padded_listing(const std::string& path, int count, std::size_t length) {
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < count; ++i) {
    const PaddedRecord& kind = kPaddedKinds[static_cast<std::size_t>(i) % kPaddedKinds.size()];
    out << kind.start;
    const std::string chunk(4096, kind.padding);
    for (std::size_t left = length - kind.start.size() - kind.end.size(); left > 0;) {
      std::size_t part = std::min(left, chunk.size());
      out.write(chunk.data(), static_cast<std::streamsize>(part));
      left -= part;
    }
    out << kind.end;
  }
  ASSERT_TRUE(out.good());
}

void expect_names_file_written(const ProgramRun& run, const TempDir& dir,
                               const Converter& converter) {
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find(" file created. \r\n"), std::string::npos) << run.output;
  std::string names = dir.read(converter.destination);
  EXPECT_EQ(names.substr(0, 10), "$NETWORK\r\n");
  ASSERT_GE(names.size(), kTrailer.size());
  EXPECT_EQ(names.substr(names.size() - kTrailer.size()), kTrailer);
}

// 180 MB of records of 3 MB each: every record is read to its end and kept
// only up to its 32,766th byte, so the run takes a few megabytes whatever
// the listing holds, and converts every record as a short one would be.
TEST(HugeListing, RecordsOfMegabytesConvertInBoundedMemory) {
  std::string expected;
  {
    TempDir dir;
    write_padded_listing(dir / "LIST", 60, 200);
    ProgramRun run = kKedraf.run(dir);
    expect_names_file_written(run, dir, kKedraf);
    expected = dir.read(kKedraf.destination);
  }
  std::string entries;
  for (int i = 0; i < 60; ++i)
    entries += "00-00-1B-2C-3D-4E" + std::string(25, ' ') + "FRONTDESK\r\n";
  ASSERT_EQ(expected, "$NETWORK\r\n" + entries + kTrailer);

  TempDir dir;
  write_padded_listing(dir / "LIST", 60, 3'000'000);
  ASSERT_EQ(std::filesystem::file_size(dir / "LIST"), 180'000'000u);
  ProgramInput in = kKedraf.input(dir);
  in.deadline = std::chrono::minutes(5);
  ProgramRun run = kKedraf.run(in);
  expect_names_file_written(run, dir, kKedraf);
  EXPECT_EQ(dir.read(kKedraf.destination), expected);
  // Keeping the records whole would take 180 MB; the bound leaves room for
  // the sanitizers' own memory.
  EXPECT_GT(run.peak_rss_kib, 0);
  EXPECT_LT(run.peak_rss_kib, 48 * 1024);
}

// 1000 records followed by 4 GiB of a hole: only the first 1000 records are
// loaded, so the program reads the start of the file and not the rest.
TEST(HugeListing, GigabytesAfterTheThousandthRecordAreNeverRead) {
  const std::string listing = station_listing(1000);
  std::string expected;
  {
    TempDir dir;
    dir.write("LIST", listing);
    ProgramRun run = kKedraf.run(dir);
    expect_names_file_written(run, dir, kKedraf);
    expected = dir.read(kKedraf.destination);
  }
  TempDir dir;
  std::string path = dir.write("LIST", listing);
  constexpr off_t kHole = off_t{4} << 30;
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(listing.size()) + kHole), 0);
  ProgramRun run = kKedraf.run(dir);
  expect_names_file_written(run, dir, kKedraf);
  EXPECT_TRUE(dir.read(kKedraf.destination) == expected) << "not the names of the 1000 records";
  // All that the program reads: its libraries, the sanitizers' look at the
  // process, and the listing up to its thousandth record.
  ASSERT_GE(run.bytes_read, 0) << "the host keeps no count of bytes read";
  EXPECT_LT(run.bytes_read, 64ll << 20);
}

// 5 GiB of holes and then one station: a listing past 4 GiB converts on
// every target, 32-bit ones included, where a build without 64-bit file
// offsets cannot even look at the file and refuses its name. Sparse, so it
// costs next to nothing on disk.
class SparseListing : public ::testing::TestWithParam<Converter> {};

TEST_P(SparseListing, HolesPastFourGibibytesConvert) {
  static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");
  const std::string station = "1      FRONTDESK   [    1A2B]  [    1B2C3D4E]\r\n";
  TempDir dir;
  int fd = ::open((dir / "LIST").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const ssize_t wrote = ::pwrite(fd, station.data(), station.size(), off_t{5} << 30);
  struct stat st {};
  const bool sparse = ::fstat(fd, &st) == 0 && st.st_blocks < 2048;
  ::close(fd);
  ASSERT_EQ(wrote, static_cast<ssize_t>(station.size()));
  if (!sparse) GTEST_SKIP() << "the file system of " << dir.path() << " keeps no sparse file";

  ProgramRun run = GetParam().run(dir);

  expect_names_file_written(run, dir, GetParam());
  EXPECT_EQ(dir.read(GetParam().destination),
            "$NETWORK\r\n00-00-1B-2C-3D-4E                         FRONTDESK\r\n" + kTrailer);
}

// A listing of random bytes, from any byte at all or from the bytes that
// the reading rules give a meaning to.
std::string random_listing(std::uint32_t seed, std::size_t size, bool listing_bytes) {
  static constexpr char kMeaningful[] = "0123456789ABCDEFabcdef[]  \t\t,,\"\r\r\n\n\0-.";
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    std::uint32_t value = random();
    if (!listing_bytes) {
      c = static_cast<char>(value & 0xFF);
    } else {
      // A Ctrl-Z, which ends the data, now and then.
      c = value % 5000 == 0 ? '\x1a' : kMeaningful[value % (sizeof kMeaningful - 1)];
    }
  }
  return bytes;
}

// Standard error speaks of the listing alone (its line ends, its length,
// records without an address): nothing of the run failed.
void expect_only_notes_of_the_listing(const ProgramRun& run, const TempDir& dir,
                                      const Converter& converter) {
  const std::string subject =
      converter.program + ": " + std::filesystem::canonical(dir.path()).string() + "/LIST: ";
  for (std::size_t at = 0; at < run.errors.size();) {
    std::size_t end = run.errors.find('\n', at);
    ASSERT_NE(end, std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.substr(at, subject.size()), subject) << run.errors;
    at = end + 1;
  }
}

class AnyListing : public ::testing::TestWithParam<Converter> {};

TEST_P(AnyListing, RandomBytesGiveAWholeNamesFile) {
  const Converter& converter = GetParam();
  std::uint32_t seed = 7;
  for (bool listing_bytes : {false, true}) {
    for (std::size_t size : {1u, 512u, 513u, 4096u, 70000u}) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << size << " bytes"
                                        << (listing_bytes ? " of listing bytes" : ""));
      TempDir dir;
      dir.write("LIST", random_listing(seed++, size, listing_bytes));
      ProgramRun run = converter.run(dir);
      expect_names_file_written(run, dir, converter);
      expect_only_notes_of_the_listing(run, dir, converter);
    }
  }
}

// The medium fills up while the names file is written: the old names file
// stays as it was, no temporary file is left, and the run says so.
class FullMedium : public ::testing::TestWithParam<Converter> {};

TEST_P(FullMedium, KeepsTheOldFileAndSaysSo) {
  const Converter& converter = GetParam();
  for (long long limit : {0ll, 512ll, 4096ll}) {
    for (bool old_file : {true, false}) {
      // Over the listing, the old file is the listing itself.
      if (old_file && converter.destination == "LIST") continue;
      SCOPED_TRACE(::testing::Message() << "limit " << limit << (old_file ? ", old file" : ""));
      TempDir dir;
      const std::string listing = station_listing(300);
      dir.write("LIST", listing);
      const std::string old = "$NETWORK\r\n#old\r\n";
      if (old_file) dir.write(converter.destination, old);
      const std::set<std::string> before = files_in(dir);

      ProgramInput in = converter.input(dir);
      in.file_size_limit = limit;
      ProgramRun run = converter.run(in);
      EXPECT_FALSE(run.timed_out);
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.exit_status, 1) << run.output << run.errors;
      EXPECT_NE(run.output.find(" file not created: Disk full\r\n"), std::string::npos)
          << run.output;
      EXPECT_EQ(run.output.find(" file created."), std::string::npos) << run.output;
      EXPECT_EQ(files_in(dir), before);
      EXPECT_EQ(dir.read("LIST"), listing);
      if (old_file) {
        EXPECT_EQ(dir.read(converter.destination), old);
      }
    }
  }
}

// Names that are no regular file are refused at the test of the listing,
// before anything is read from them: a FIFO without a writer would keep an
// open or a read waiting for ever, a device would never end.
class NotAListing : public ::testing::TestWithParam<Converter> {};

TEST_P(NotAListing, IsRefusedAtOnceAndNeverWaitedOn) {
  const Converter& converter = GetParam();
  struct Case {
    std::string what;
    std::string tempfile;  // kedraf's TEMPFILE; kedra2 is given it less its extension
  };
  for (const Case& c : std::vector<Case>{{"fifo", "list.txt"},
                                         {"directory", "list.txt"},
                                         {"socket", "list.txt"},
                                         {"device", "\\dev\\zero.txt"},
                                         {"unreadable", "list.txt"}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir / "LIST";
    if (c.what == "fifo") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (c.what == "directory") {
      dir.make_dir("LIST");
    } else if (c.what == "unreadable") {
      ASSERT_EQ(::chmod(dir.write("LIST", "1 A [1] [2]\r\n").c_str(), 0), 0);
    }
    int socket = -1;
    if (c.what == "socket") {
      socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(path.size(), sizeof address.sun_path);
      path.copy(address.sun_path, path.size());
      ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    const std::set<std::string> before = files_in(dir);

    ProgramInput in = converter.input(dir);
    if (converter.program == "kedraf") {
      in.environment = {"TEMPFILE=" + c.tempfile};
    } else {
      std::string listing = c.tempfile.substr(0, c.tempfile.rfind('.'));
      in.standard_input = listing + "\r\n" + converter.destination + "\r\n";
    }
    in.without_file_override = c.what == "unreadable";
    in.deadline = std::chrono::seconds(20);
    ProgramRun run = converter.run(in);
    if (socket >= 0) ::close(socket);
    if (run.exit_status == kSetupFailed) GTEST_SKIP() << "cannot run without root's file access";
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 1) << run.output << run.errors;
    EXPECT_NE(run.output.find("Sorry, that name is not valid\r\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find(" file created."), std::string::npos) << run.output;
    EXPECT_EQ(files_in(dir), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, SparseListing, ::testing::Values(kKedraf, kKedra2), test_name);
INSTANTIATE_TEST_SUITE_P(Programs, AnyListing, ::testing::Values(kKedraf, kKedra2), test_name);
INSTANTIATE_TEST_SUITE_P(Programs, FullMedium,
                         ::testing::Values(kKedraf, kKedra2, kKedra2OverTheListing), test_name);
INSTANTIATE_TEST_SUITE_P(Programs, NotAListing, ::testing::Values(kKedraf, kKedra2), test_name);

#if KEDRA_PTY_TESTS
// Waits until the screen shows `prompt` and `typed` after it, with the
// cursor after them.
bool at_entry(PtySession& session, const std::string& prompt, const std::string& typed) {
  std::string shown = prompt + typed;
  const int column = static_cast<int>(shown.size());
  shown.erase(shown.find_last_not_of(' ') + 1);  // the screen's rows end in no blank
  return session.wait_until(
      [&] { return session.screen_has(shown) && session.screen().cursor_column() == column; });
}
#endif

// Killed at either prompt, with an entry half typed or none, kedra2 gives
// the terminal its own mode back before it dies of the signal, and leaves
// no file behind.
// With its standard input closed, not merely empty, kedra2 has no keyboard
// at all: the run ends as when the redirected input ends, instead of waiting
// on a descriptor that can never be read. The streams are looked at in one
// call at the start; where that look fails (injected with strace, on a
// native build), each stream is asked on its own, with the same outcome.
TEST(ClosedInput, Kedra2EndsAsWhenTheInputEnds) {
  const std::string program = built_program("kedra2");
  const bool can_inject = program_emulator().empty() && ::access("/usr/bin/strace", X_OK) == 0;
  const struct {
    const char* name;
    std::vector<std::string> before;  // the command the program runs under
  } cases[] = {
      {"plain", {}},
      {"the first look refused",
       {"/usr/bin/strace", "-qq", "-o", "/dev/null", "-e", "trace=poll", "-e",
        "inject=poll:error=ENOMEM:when=1"}},
  };
  for (const auto& run : cases) {
    SCOPED_TRACE(run.name);
    if (!run.before.empty() && !can_inject) continue;
    TempDir dir;
    const std::string output = dir.path() + "/output";
    const std::string errors = dir.path() + "/errors";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> command = run.before;
    for (std::string& word : command_for(program)) command.push_back(word);
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    char* envp[] = {nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp), 0);
    posix_spawn_file_actions_destroy(&actions);

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "kedra2 went on waiting on a closed standard input";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream shown(output, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(shown)),
                           std::istreambuf_iterator<char>());
    EXPECT_TRUE(text.ends_with("Please enter DRIVE:PATH\\NAME for input file: ")) << text;
    // Opened on /dev/null, the input ends; left closed, its read would be
    // refused.
    std::ifstream told(errors, std::ios::binary);
    const std::string said((std::istreambuf_iterator<char>(told)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("the answers on standard input ended before"), std::string::npos) << said;
    EXPECT_EQ(said.find("could not be read"), std::string::npos) << said;
  }
}

#if KEDRA_PTY_TESTS
TEST(KilledAtAPrompt, TheTerminalGetsItsModeBack) {
  // SIGQUIT would leave a core file: none is wanted.
  rlimit no_core{0, 0};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
  const std::string listing_prompt = "Please enter DRIVE:PATH\\NAME for input file: ";
  const std::string destination_prompt = "Now enter the destination DRIVE:PATH\\NAME: ";
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    for (bool at_destination : {false, true}) {
      for (std::string typed : {"", "par"}) {
        SCOPED_TRACE(::testing::Message() << strsignal(signal) << " at the "
                                          << (at_destination ? "destination" : "listing")
                                          << " prompt, after \"" << typed << "\"");
        TempDir dir;
        dir.write("LIST", station_listing(3));
        PtySession session({built_program("kedra2")}, {{}, dir.path(), "", ""});
        ASSERT_TRUE(at_entry(session, listing_prompt, "")) << session.report();
        std::string prompt = listing_prompt;
        if (at_destination) {
          session.send("list\r");
          prompt = destination_prompt;
          ASSERT_TRUE(at_entry(session, prompt, "")) << session.report();
        }
        session.send(typed);
        ASSERT_TRUE(at_entry(session, prompt, typed)) << session.report();
        ASSERT_FALSE(same_mode(session.slave_mode(), session.mode_before()));

        ASSERT_EQ(::kill(session.pid(), signal), 0);
        ASSERT_TRUE(session.wait_for_exit()) << session.report();
        EXPECT_EQ(session.exit_signal(), signal) << session.report();
        EXPECT_TRUE(same_mode(session.slave_mode(), session.mode_before()));
        EXPECT_EQ(files_in(dir), std::set<std::string>{"LIST"});
      }
    }
  }
}

#endif

}  // namespace
}  // namespace kedra::testing

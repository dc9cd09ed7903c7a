// End-to-end: descriptors as other programs may hand them over (non-blocking,
// closed) and system calls that fail: interrupted by a signal, a positional
// read or a close that reports an error. Failures the kernel gives no way to
// cause come from the test builds of tests/shim/syscall_shim.cc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/run_program.h"
#include "tests/probe/synthetic_raw.h"

namespace {

// 200 x 120 one-byte samples behind a 512-byte header, which the probe finds.
std::string probe_raw() {
  RawSpec spec;
  spec.width = 200;
  spec.height = 120;
  spec.header = std::string(512, '\0');
  return make_raw(spec);
}

const std::string kProbeFirst = "gravlin -headerskip 512 200 120";

// The command of the probe's first candidate: the line after its reason.
std::string first_command(const std::string& out) {
  const std::size_t start = out.find('\n') + 1;
  return out.substr(start, out.find('\n', start) - start);
}

RunOptions shimmed(const char* program, const char* failures) {
  RunOptions options;
  options.program = program;
  options.env = {std::string("GRAVLIN_SHIM=") + failures};
  return options;
}

// Rows of `width` bytes in the opposite order.
std::string rows_reversed(const std::string& raw, std::size_t width) {
  std::string reversed;
  for (std::size_t row = raw.size() / width; row-- > 0;) reversed += raw.substr(row * width, width);
  return reversed;
}

// A parent may leave a pipe non-blocking: a read that finds it empty and a
// write that finds it full wait for it instead of ending the run.
TEST(Descriptors, NonBlockingPipesAreWaitedFor) {
  const std::string raw = distinct_bytes(1024 * 1024);
  const std::string header = "P5\n1024 1024\n255\n";
  RunOptions nonblocking;
  nonblocking.nonblocking = true;
  nonblocking.stdin_pipe = true;
  nonblocking.feed_delay_ms = 30;  // the first read finds nothing there
  nonblocking.stdout_pipe = true;
  nonblocking.read_delay_ms = 50;  // and the writes fill the pipe
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"1024", "1024"}, header + raw},
      {{"-bt", "1024", "1024"}, header + rows_reversed(raw, 1024)},
      {{"-quiet"}, header + raw},
  };
  for (const auto& c : cases) {
    const RunResult result = run_gravlin(c.args, raw, nonblocking);
    EXPECT_EQ(result.err, "") << c.args.front();
    EXPECT_EQ(result.status, 0) << c.args.front();
    EXPECT_TRUE(result.out == c.out) << c.args.front() << ": " << result.out.size() << " bytes";
  }
  RunOptions full_stderr;
  full_stderr.nonblocking = true;
  full_stderr.stderr_full_ms = 30;
  const RunResult refused = run_gravlin({"-bpp", "3", "1", "1"}, "", full_stderr);
  EXPECT_EQ(refused.err, "gravlin: Bytes per pixel (-bpp) must be 1 or 2.  You specified 3.\n");
  EXPECT_EQ(refused.status, 1);

  RunOptions probe = nonblocking;
  probe.program = probe_path();
  const RunResult found = run_gravlin({"-top", "1"}, probe_raw(), probe);
  EXPECT_EQ(found.err, "");
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(first_command(found.out), kProbeFirst) << found.out;
}

// A signal handled while a read or write waits interrupts it (EINTR), which
// is no failure: through pipes that are slow to fill and to empty, and onto
// a standard error that is full when the message comes.
TEST(Descriptors, InterruptedReadsAndWritesAreMadeAgain) {
  const std::string raw = distinct_bytes(1024 * 1024);
  RunOptions slow = shimmed(shimmed_gravlin_path(), "signals");
  slow.stdin_pipe = true;
  slow.feed_delay_ms = 20;
  slow.stdout_pipe = true;
  slow.read_delay_ms = 20;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"1024", "1024"}, std::vector<std::string>{"-quiet"}}) {
    const RunResult result = run_gravlin(args, raw, slow);
    EXPECT_EQ(result.err, "") << args.front();
    EXPECT_EQ(result.status, 0) << args.front();
    EXPECT_TRUE(result.out == "P5\n1024 1024\n255\n" + raw) << args.front();
  }
  RunOptions trickle = shimmed(shimmed_gravlin_path(), "signals");
  trickle.stdin_pipe = true;
  trickle.trickle = true;
  const RunResult trickled =
      run_gravlin({"-bpp", "2", "-rowskip", "0.5", "5", "4"}, raw.substr(0, 42), trickle);
  EXPECT_EQ(trickled.status, 0);
  EXPECT_EQ(trickled.err, "");

  RunOptions full_stderr = shimmed(shimmed_gravlin_path(), "signals");
  full_stderr.stderr_full_ms = 30;
  const RunResult refused = run_gravlin({"-bpp", "3", "1", "1"}, "", full_stderr);
  EXPECT_EQ(refused.err, "gravlin: Bytes per pixel (-bpp) must be 1 or 2.  You specified 3.\n");
  EXPECT_EQ(refused.status, 1);

  RunOptions probe = shimmed(shimmed_probe_path(), "signals");
  probe.stdin_pipe = true;
  probe.feed_delay_ms = 20;
  const RunResult found = run_gravlin({"-top", "1"}, probe_raw(), probe);
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(first_command(found.out), kProbeFirst) << found.out;
}

// A file held whole is read where its rows lie; a positional read that a
// signal interrupts is made again, and one that fails says why.
TEST(Descriptors, PositionalReadsOfAFileHeldWhole) {
  const std::string raw = distinct_bytes(2048 * 1024);
  const TempFile file(raw);
  const std::string header = "P5\n2048 1024\n255\n";
  const RunResult interrupted = run_gravlin({"-bt", "2048", "1024", file.path()}, "",
                                            shimmed(shimmed_gravlin_path(), "pread-eintr"));
  EXPECT_EQ(interrupted.err, "");
  EXPECT_EQ(interrupted.status, 0);
  EXPECT_TRUE(interrupted.out == header + rows_reversed(raw, 2048));

  const RunResult failed = run_gravlin({"-bt", "2048", "1024", file.path()}, "",
                                       shimmed(shimmed_gravlin_path(), "pread-eio"));
  EXPECT_EQ(failed.err, "gravlin: error reading '" + file.path() + "': Input/output error\n");
  EXPECT_EQ(failed.out, header);
  EXPECT_EQ(failed.status, 1);

  const TempFile picture(probe_raw());
  const RunResult probed =
      run_gravlin({"-top", "1", picture.path()}, "", shimmed(shimmed_probe_path(), "pread-eintr"));
  EXPECT_EQ(probed.status, 0);
  EXPECT_EQ(first_command(probed.out), kProbeFirst + " " + picture.path()) << probed.out;
  const RunResult unread =
      run_gravlin({picture.path()}, "", shimmed(shimmed_probe_path(), "pread-eio"));
  EXPECT_EQ(unread.err,
            "gravlin-probe: error reading '" + picture.path() + "': Input/output error\n");
  EXPECT_EQ(unread.out, "");
  EXPECT_EQ(unread.status, 1);
}

// Some file systems report a failed write only when the file is closed:
// then the output is not all there, and the run is no success.
TEST(Descriptors, OutputThatFailsToCloseIsAFailure) {
  const TempFile picture(probe_raw());
  const RunResult converted =
      run_gravlin({"2", "1"}, "ab", shimmed(shimmed_gravlin_path(), "close-eio"));
  EXPECT_EQ(converted.err, "gravlin: error writing standard output: Input/output error\n");
  EXPECT_EQ(converted.out, "P5\n2 1\n255\nab");
  EXPECT_EQ(converted.status, 1);

  const RunResult probed =
      run_gravlin({"-top", "1", picture.path()}, "", shimmed(shimmed_probe_path(), "close-eio"));
  EXPECT_EQ(probed.err, "gravlin-probe: error writing standard output: Input/output error\n");
  EXPECT_EQ(probed.status, 1);

  const TempFile sheet("");
  const RunResult previewed = run_gravlin({"-top", "1", "-preview", sheet.path(), picture.path()},
                                          "", shimmed(shimmed_probe_path(), "close-eio"));
  EXPECT_EQ(previewed.err,
            "gravlin-probe: error writing '" + sheet.path() + "': Input/output error\n");
  EXPECT_EQ(previewed.out, "");
  EXPECT_EQ(previewed.status, 1);
}

// With standard output closed, a file the run opens must not take its
// number: the preview goes to its file, and the report fails to be written.
// (The shim's failing close of descriptor 1 shows which file held it.)
TEST(Descriptors, PreviewWithStandardOutputClosed) {
  const TempFile sheet("");
  RunOptions closed = shimmed(shimmed_probe_path(), "close1-eio");
  closed.close_stdout = true;
  const RunResult result =
      run_gravlin({"-top", "1", "-preview", sheet.path()}, probe_raw(), closed);
  EXPECT_EQ(result.err, "gravlin-probe: error writing standard output: Bad file descriptor\n");
  EXPECT_EQ(result.status, 1);
  const std::string image = read_file(sheet.path());
  EXPECT_EQ(image.size(), 15U + 256 * 256);
  EXPECT_EQ(image.substr(0, 15), "P5\n256 256\n255\n");
}

// A read error ends the probe with its reason, not with a search of what
// was read before it.
TEST(Descriptors, ProbeReadErrorKeepsItsReason) {
  RunOptions unreadable;
  unreadable.program = probe_path();
  unreadable.stdin_write_only = true;
  const RunResult result = run_gravlin({}, probe_raw(), unreadable);
  EXPECT_EQ(result.err, "gravlin-probe: error reading standard input: Bad file descriptor\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 1);
}

}  // namespace

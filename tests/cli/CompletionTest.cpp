// The shell completion scripts the build writes, each loaded by its own shell and asked what
// it offers after a few command lines: commands, options, setting names and values (blanks
// quoted), keys and blocks.
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::IsSupersetOf;
using ::testing::UnorderedElementsAreArray;

// Each test adds a slash and the name of its own script, so the macro has to expand to a string
// literal naming the directory.
const std::string kDir = ORVANE_COMPLETION_DIR;

// Runs `shell` with `args`; its standard output's lines. The shell gets 20 s.
std::vector<std::string> Offered(const QString& shell, const QStringList& args) {
  const QString path = QStandardPaths::findExecutable(shell);
  EXPECT_FALSE(path.isEmpty()) << shell.toStdString() << " is not installed (scripts/deps.sh installs it)";
  // EXPECT_FALSE does not leave the function, and ASSERT_ macros cannot be used in one that
  // returns a value, hence the explicit return.
  if (path.isEmpty()) return {};
  QProcess p;
  p.start(path, args);
  EXPECT_TRUE(p.waitForFinished(20000)) << shell.toStdString();
  // After a timeout the process still runs and is killed here. waitForFinished also returns false
  // when the process never started, but then the state is NotRunning and there is nothing to kill.
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished(2000);
  }
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  std::vector<std::string> lines;
  for (const QByteArray& l : p.readAllStandardOutput().split('\n')) {
    // fish puts a tab and a description after a candidate, so the line is cut at its first tab.
    // Blank lines are dropped because bash's printf writes one even for an empty COMPREPLY, and an
    // empty offer has to come back as an empty list.
    if (!l.isEmpty()) lines.push_back(l.left(l.indexOf('\t') < 0 ? l.size() : l.indexOf('\t')).toStdString());
  }
  return lines;
}

struct Case {
  std::vector<std::string> words;  // as the shell hands them to the completion
  std::vector<std::string> offered;
  // With an empty offered list, true demands that nothing is offered, while false would let any
  // offer pass.
  bool exact = true;  // the offer is exactly these, else it holds at least these
};

// Starts a new shell for each case, so no state carries over, and puts the case's words after lead
// as the script's last arguments. The expectations do not stop the loop, so one run reports all
// failing cases.
void Check(const QString& shell, const QStringList& lead, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    QStringList args = lead;
    for (const std::string& w : c.words) args << QString::fromStdString(w);
    const std::vector<std::string> got = Offered(shell, args);
    // The bars make empty words visible in a failure message: "orvane-cli" and "" print as
    // orvane-cli||.
    std::string line;
    for (const std::string& w : c.words) line += w + "|";
    if (c.exact) {
      EXPECT_THAT(got, UnorderedElementsAreArray(c.offered)) << shell.toStdString() << ": " << line;
    } else {
      EXPECT_THAT(got, IsSupersetOf(c.offered)) << shell.toStdString() << ": " << line;
    }
  }
}

// bash hands the words split at "=" (COMP_WORDBREAKS), the word under the cursor last.
TEST(Completion, BashOffersCommandsOptionsSettingsAndValues) {
  // The "bash" after the -c text becomes $0, so $1 is the script file and, once shifted away, "$@"
  // is the case's words. COMP_CWORD counts from 0: for orvane-cli, se it is 1. The && chain turns
  // a missing registration or a failing step into a non-zero exit status, which Offered reports.
  const QString run = R"(source "$1" && complete -p orvane-cli > /dev/null && shift &&
    COMP_WORDS=("$@") && COMP_CWORD=$(($# - 1)) && _orvane_cli && printf '%s\n' "${COMPREPLY[@]}")";
  Check("bash", {"--norc", "--noprofile", "-c", run, "bash", QString::fromStdString(kDir + "/orvane-cli")},
        {
            {{"orvane-cli", ""}, {"get", "set", "key", "diff", "monitor", "completion"}, false},
            {{"orvane-cli", "se"}, {"set", "settings"}},
            {{"orvane-cli", "set", "sh"}, {"shutter="}},
            {{"orvane-cli", "--id", "5", "set", "agc", "="},
             {"OFF", "18\\ dB", "22\\ dB", "26\\ dB", "30\\ dB", "32\\ dB", "34\\ dB", "36\\ dB", "SENS\\ UP"}},
            {{"orvane-cli", "set", "agc", "=", "3"}, {"30\\ dB", "32\\ dB", "34\\ dB", "36\\ dB"}},
            {{"orvane-cli", "set", "agc", "=", "\"30"}, {"\"30 dB\""}},
            {{"orvane-cli", "set", "shutter", "=", "a"}, {"AES"}},
            {{"orvane-cli", "set", "agc=3"}, {"agc=30\\ dB", "agc=32\\ dB", "agc=34\\ dB", "agc=36\\ dB"}},
            {{"orvane-cli", "set", "blc_level", "=", "8"}, {"8"}},
            {{"orvane-cli", "get", "ag"}, {"agc"}},
            {{"orvane-cli", "get", "--r"}, {"--raw", "--release-bus", "--rs485", "--rts-active", "--rts-before", "--rts-after"}},
            {{"orvane-cli", "set", "--v"}, {"--verify", "--verbose", "--version"}},
            {{"orvane-cli", "key", "e"}, {"exit-save"}},
            {{"orvane-cli", "write", "cam.dat", "--blocks", ""}, {"standard", "title"}},
            {{"orvane-cli", "--baud", ""}, {"4800", "9600"}},
            {{"orvane-cli", "completion", ""}, {"bash", "zsh", "fish"}},
            // site's own commands, each with its options only (scan's --speeds is not site scan's).
            {{"orvane-cli", "site", ""}, {"scan", "backup", "apply", "check", "history", "diff"}},
            {{"orvane-cli", "--port", "/dev/ttyUSB0", "site", "ba"}, {"backup"}},
            {{"orvane-cli", "site", "scan", "--f"}, {"--from"}},
            {{"orvane-cli", "site", "scan", "--s"}, {}},
            {{"orvane-cli", "site", "apply", "--blocks", ""}, {"standard", "title"}},
            {{"orvane-cli", "site", "check", "--"}, {"--all-bytes", "--report", "--port", "--json"}, false},
        });
}

// zsh filters by what is typed itself; the script's offer is what compadd is given.
TEST(Completion, ZshOffersSettingsAndValues) {
  // The stubs stand in for zsh's builtins, which work only inside a completion widget. compadd
  // prints its candidates: -a names an array to print, -S takes an argument to skip, other flags
  // are dropped. compset cuts PREFIX after the first "=", so agc=3 leaves 3. CURRENT is $# because
  // zsh arrays start at 1. The script is sourced last, since it reads these variables as it runs.
  const QString run = R"(
    compadd() {
      while [[ $1 == -* && $1 != -- ]]; do
        case $1 in (-a) print -l -- ${(P)2}; return ;; (-S) shift ;; esac
        shift
      done
      [[ $1 == -- ]] && shift
      print -l -- "$@"
    }
    compset() { [[ $1 == -P ]] && PREFIX=${PREFIX#*=} }
    _files() { print -- FILES }
    script=$1; shift
    words=("$@"); CURRENT=$#; PREFIX=${words[CURRENT]}
    source $script)";
  // As nothing filters here, agc=3 still expects all nine values, where bash narrows them to four.
  Check("zsh", {"-f", "-c", run, "zsh", QString::fromStdString(kDir + "/_orvane-cli")},
        {
            {{"orvane-cli", "set", "a"}, {"shutter", "agc", "wb_push"}, false},
            {{"orvane-cli", "set", "agc=3"},
             {"OFF", "18 dB", "22 dB", "26 dB", "30 dB", "32 dB", "34 dB", "36 dB", "SENS UP"}},
            {{"orvane-cli", "key", ""}, {"title", "menu", "centre", "up", "down", "right", "left", "reset", "cancel",
                                         "exit-save"}},
            {{"orvane-cli", "write", "x", "--blocks", ""}, {"standard", "title"}},
            {{"orvane-cli", "write", ""}, {"FILES"}},
            {{"orvane-cli", "site", ""}, {"scan", "backup", "apply", "check", "history", "diff"}},
            {{"orvane-cli", "site", "check", ""}, {"FILES"}},
            {{"orvane-cli", "site", "backup", "--"}, {"--dir", "--port"}, false},
        });
}

TEST(Completion, FishOffersSettingsAndValues) {
  // fish completes a whole command line given as one string, so each case holds a single word. A
  // trailing blank matters: "orvane-cli site " asks for the word after site.
  const QString run = R"(source $argv[1]; complete -C $argv[2])";
  // fish puts everything after the -c text into argv, so no name for $0 is passed as for bash and
  // zsh.
  const QStringList lead{"--no-config", "-c", run, QString::fromStdString(kDir + "/orvane-cli.fish")};
  Check("fish", lead,
        {
            {{"orvane-cli wr"}, {"write"}},
            {{"orvane-cli set sh"}, {"shutter="}},
            {{"orvane-cli set agc=3"}, {"agc=30 dB", "agc=32 dB", "agc=34 dB", "agc=36 dB"}},
            {{"orvane-cli key e"}, {"exit-save"}},
            {{"orvane-cli get --r"}, {"--raw", "--release-bus", "--rs485", "--rts-active", "--rts-before", "--rts-after"}},
            {{"orvane-cli site "}, {"scan", "backup", "apply", "check", "history", "diff"}},
            {{"orvane-cli site scan --s"}, {}},
            {{"orvane-cli site check --a"}, {"--all-bytes"}},
            {{"orvane-cli scan --s"}, {"--speeds"}},
        });
}

}  // namespace

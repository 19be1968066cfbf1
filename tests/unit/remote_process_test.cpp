// The session over the link end to end: a quorva program started with its standard input at
// /dev/null connects to the test's listener, and the test, as the IDE, identifies, executes
// lines (a system command, the ∇ editor, ⍞), follows the prompt types, interrupts, sends a
// frame that is not JSON and ends the session with Exit; it asks for the session's log, the
// completions of a line and where each thread stands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "childproc.h"
#include "remote_client.h"
#include "testfiles.h"
#include "testpaths.h"

namespace {

const char RPT_TOKEN[] = "remote-process-test-token";
const char RPT_BUSY[] = "[\"SetPromptType\",{\"type\":0}]";
const char RPT_IMMEDIATE[] = "[\"SetPromptType\",{\"type\":1}]";

struct RemoteProcess : ::testing::Test {
    pid_t pid = -1;
    int listener = -1, ide = -1;

    void SetUp() override {
        int port = 0;
        listener = rc_listen(&port);
        ASSERT_GE(listener, 0);
        std::string home = test_temp_dir("remote_process_");
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + home, "XDG_CONFIG_HOME=" + home,
                                        "TAVO_INIT=role=connect,port=" + std::to_string(port),
                                        std::string("TAVO_TOKEN=") + RPT_TOKEN};
        pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            if (null > 2) close(null);
            child_signal_defaults();
            std::vector<char *> envp;
            for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
            envp.push_back(nullptr);
            char *argv[] = {const_cast<char *>(QUORVA_EXE), nullptr};
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        ide = rc_accept(listener);
        ASSERT_GE(ide, 0);
        std::string hello = rc_read(ide);
        ASSERT_TRUE(rc_is(hello, "TransportHello")) << hello;
        EXPECT_NE(hello.find(RPT_TOKEN), std::string::npos);
        ASSERT_TRUE(rc_send(ide, rc_hello()));
        ASSERT_TRUE(rc_send(ide, "[\"Identify\",{\"identity\":1}]"));
        ASSERT_TRUE(rc_is(rc_until(ide, "Identify"), "Identify"));
    }

    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (ide >= 0) close(ide);
        if (listener >= 0) close(listener);
    }

    // The next prompt change other than busy (type 0), keeping what came in *seen.
    std::string next_prompt(std::vector<std::string> *seen) {
        std::string prompt;
        do prompt = rc_until(ide, "SetPromptType", seen);
        while (prompt == RPT_BUSY);
        return prompt;
    }

    // Executes a line and answers the output it brought before the session waits again.
    std::string execute(const std::string &line, const char *prompt = RPT_IMMEDIATE) {
        EXPECT_TRUE(rc_send(ide, "[\"Execute\",{\"text\":\"" + line + "\\n\",\"trace\":0}]"));
        std::vector<std::string> seen;
        EXPECT_EQ(next_prompt(&seen), prompt) << line;
        return rc_output_of(seen);
    }

    // The exit code once the program has ended (waiting at most RC_WAIT_MS); -1 otherwise.
    int exit_code() {
        for (int i = 0; i < RC_WAIT_MS; i++) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(1000);
        }
        return -1;
    }
};

TEST_F(RemoteProcess, ExecuteInterruptBadFrameAndExit) {
    // The line is echoed, the engine says it is busy, the result comes, then the prompt.
    ASSERT_TRUE(rc_send(ide, "[\"Execute\",{\"text\":\"1+2\\n\",\"trace\":0}]"));
    std::vector<std::string> first;
    rc_until(ide, "SetPromptType", &first);
    rc_until(ide, "SetPromptType", &first);
    auto echo = std::find_if(first.begin(), first.end(), [](const std::string &t) { return rc_is(t, "EchoInput"); });
    first.erase(first.begin(), echo);  // UpdateDisplayName may come first, after Identify
    std::vector<std::string> want{"[\"EchoInput\",{\"input\":\"      1+2\\n\"}]", RPT_BUSY,
                                  "[\"AppendSessionOutput\",{\"result\":\"3\\n\"}]", RPT_IMMEDIATE};
    EXPECT_EQ(first, want);

    // A line longer than the keyboard queue runs whole.
    EXPECT_EQ(execute("≢'" + std::string(290, 'a') + "'"), "290\\n");

    // A frame that is not JSON is answered; the session goes on.
    ASSERT_TRUE(rc_send(ide, "this is not JSON"));
    EXPECT_TRUE(rc_is(rc_until(ide, "InvalidSyntax"), "InvalidSyntax"));
    EXPECT_EQ(execute("2×3"), "6\\n");
    EXPECT_EQ(execute("⎕UCS 65 0 66"), "A\\u0000B\\n");  // a NUL does not end the output

    // An error comes with the number of its diagnostic message.
    ASSERT_TRUE(rc_send(ide, "[\"Execute\",{\"text\":\"1÷0\\n\",\"trace\":0}]"));
    std::vector<std::string> failed;
    EXPECT_EQ(next_prompt(&failed), RPT_IMMEDIATE);
    EXPECT_NE(std::find(failed.begin(), failed.end(), "[\"HadError\",{\"error\":11,\"dmx\":1}]"), failed.end());
    EXPECT_EQ(rc_output_of(failed), "DOMAIN ERROR: Divide by zero\\n      1÷0\\n       ∧\\n");

    // While the session waits for a line it accepts input.
    ASSERT_TRUE(rc_send(ide, "[\"CanSessionAcceptInput\",{}]"));
    EXPECT_EQ(rc_until(ide, "CanAcceptInput"), "[\"CanAcceptInput\",{\"canAcceptInput\":1}]");
    // Connect answers the session so far: each line as the IDE was shown it.
    ASSERT_TRUE(rc_send(ide, "[\"Connect\",{}]"));
    std::string log = rc_until(ide, "ReplyGetLog");
    EXPECT_EQ(log.rfind("[\"ReplyGetLog\",{\"result\":[\"      1+2\",\"3\",\"      ≢'", 0), 0u) << log;
    EXPECT_NE(log.find(",\"A\\u0000B\",\"      1÷0\",\"DOMAIN ERROR: Divide by zero\",\"      1÷0\",\"       ∧\"]}]"),
              std::string::npos)
        << log;
    EXPECT_EQ(rc_read(ide), RPT_IMMEDIATE);

    // A system command is busy while it runs, ahead of its output.
    ASSERT_TRUE(rc_send(ide, "[\"Execute\",{\"text\":\")WSID\\n\",\"trace\":0}]"));
    std::vector<std::string> command;
    EXPECT_EQ(next_prompt(&command), RPT_IMMEDIATE);
    auto busy = std::find(command.begin(), command.end(), std::string(RPT_BUSY));
    EXPECT_TRUE(busy != command.end() && rc_output_of({command.begin(), busy}).empty());
    EXPECT_EQ(rc_output_of(command), "is CLEAR WS\\n");
    EXPECT_EQ(execute(")NOSUCH"), "Incorrect command\\n");  // written as an error report

    // The lines of the ∇ editor wait with prompt type 3.
    const char RPT_DEL[] = "[\"SetPromptType\",{\"type\":3}]";
    execute("∇G", RPT_DEL);
    execute("'in G'", RPT_DEL);
    execute("∇");
    EXPECT_EQ(execute("G"), "in G\\n");

    // ⍞ waits with prompt type 4, its prompt sent ahead; the IDE's next line answers it.
    ASSERT_TRUE(rc_send(ide, "[\"Execute\",{\"text\":\"x←⍞⊣⍞←'name: '\\n\",\"trace\":0}]"));
    std::vector<std::string> asked;
    EXPECT_EQ(next_prompt(&asked), "[\"SetPromptType\",{\"type\":4}]");
    EXPECT_EQ(rc_output_of(asked), "name: ");
    EXPECT_EQ(execute("Ann"), "");
    EXPECT_EQ(execute("x≡'name: Ann'"), "1\\n");  // the prompt stays, as at the console

    // The interrupt ends a delay of 1000 seconds, sent once the session no longer accepts
    // input: the line runs (the delay answers the IDE's messages meanwhile). The delay answers
    // the time that passed; the function's next line stops at the interrupt.
    EXPECT_EQ(execute("⎕FX 'F' '⎕DL 1000' '''after'''"), "F\\n");
    ASSERT_TRUE(rc_send(ide, "[\"Execute\",{\"text\":\"F\\n\",\"trace\":0}]"));
    std::vector<std::string> seen;
    std::string answer;
    for (int tries = 0; tries < 100 && answer != "[\"CanAcceptInput\",{\"canAcceptInput\":0}]"; tries++) {
        ASSERT_TRUE(rc_send(ide, "[\"CanSessionAcceptInput\",{}]"));
        answer = rc_until(ide, "CanAcceptInput", &seen);
    }
    EXPECT_EQ(answer, "[\"CanAcceptInput\",{\"canAcceptInput\":0}]");
    EXPECT_NE(std::find(seen.begin(), seen.end(), "[\"EchoInput\",{\"input\":\"      F\\n\"}]"), seen.end());
    ASSERT_TRUE(rc_send(ide, "[\"WeakInterrupt\",{}]"));
    EXPECT_EQ(next_prompt(&seen), RPT_IMMEDIATE);
    std::string out = rc_output_of(seen);
    EXPECT_LT(atof(out.c_str()), 1000) << out;
    EXPECT_NE(out.find("\\nF[2] 'after'\\n"), std::string::npos) << out;
    EXPECT_NE(std::find(seen.begin(), seen.end(), "[\"HadError\",{\"error\":1002,\"dmx\":0}]"), seen.end());

    // A strong interrupt ends a delay on an immediate line at once.
    ASSERT_TRUE(rc_send(ide, "[\"Execute\",{\"text\":\"⎕DL 1000\\n\",\"trace\":0}]"));
    seen.clear();
    rc_until(ide, "EchoInput", &seen);
    EXPECT_EQ(rc_until(ide, "SetPromptType", &seen), RPT_BUSY);
    ASSERT_TRUE(rc_send(ide, "[\"StrongInterrupt\",{}]"));
    EXPECT_EQ(next_prompt(&seen), RPT_IMMEDIATE);
    out = rc_output_of(seen);
    EXPECT_NE(out.find("INTERRUPT"), std::string::npos) << out;

    // Standard input ended long ago; Exit ends the program with its code.
    ASSERT_TRUE(rc_send(ide, "[\"Exit\",{\"code\":7}]"));
    EXPECT_EQ(rc_until(ide, "Disconnect"), "[\"Disconnect\",{\"message\":\"Quorva Session has ended\"}]");
    EXPECT_EQ(exit_code(), 7);
}

// GetLog: the lines the IDE was shown, the newest MaxLineCount of them; GetAutocomplete: the
// session's candidates for the word before pos, with the request's token; GetThreads: each
// thread's innermost line.
TEST_F(RemoteProcess, LogCompletionAndThreadLocations) {
    EXPECT_EQ(execute("abc←1 ⋄ abd←2 ⋄ ⎕FX 'r←g x' 'r←x' 'r←1÷x'"), "g\\n");
    EXPECT_EQ(execute("'a'"), "a\\n");
    ASSERT_TRUE(rc_send(ide, "[\"GetLog\",{}]"));
    EXPECT_EQ(rc_until(ide, "ReplyGetLog"),
              "[\"ReplyGetLog\",{\"result\":[\"      abc←1 ⋄ abd←2 ⋄ ⎕FX 'r←g x' 'r←x' 'r←1÷x'\",\"g\",\"      'a'\",\"a\"]}]");
    EXPECT_EQ(rc_read(ide), RPT_IMMEDIATE);
    struct Case {
        const char *request, *reply;
    } cases[] = {
        {"[\"GetLog\",{\"MaxLineCount\":2}]", "[\"ReplyGetLog\",{\"result\":[\"      'a'\",\"a\"]}]"},
        {"[\"GetLog\",{\"MaxLineCount\":0}]", "[\"ReplyGetLog\",{\"result\":[]}]"},
        {"[\"GetLog\",{\"MaxLineCount\":99}]",
         "[\"ReplyGetLog\",{\"result\":[\"      abc←1 ⋄ abd←2 ⋄ ⎕FX 'r←g x' 'r←x' 'r←1÷x'\",\"g\",\"      'a'\",\"a\"]}]"},
        {"[\"GetAutocomplete\",{\"line\":\"1+ ab\",\"pos\":5,\"win\":0,\"token\":7}]",
         "[\"ReplyGetAutocomplete\",{\"options\":[\"abc\",\"abd\"],\"skip\":2,\"token\":7}]"},
        // Without win the session is meant; the word is the one before pos, not the line's last.
        {"[\"GetAutocomplete\",{\"line\":\"1+ ab+1\",\"pos\":5,\"token\":8}]",
         "[\"ReplyGetAutocomplete\",{\"options\":[\"abc\",\"abd\"],\"skip\":2,\"token\":8}]"},
        {"[\"GetAutocomplete\",{\"line\":\"1+ zq\",\"pos\":5,\"token\":9}]",
         "[\"ReplyGetAutocomplete\",{\"options\":[],\"skip\":2,\"token\":9}]"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(rc_send(ide, c.request));
        std::string reply = rc_read(ide);
        EXPECT_EQ(reply, c.reply) << c.request;
        if (rc_is(reply, "ReplyGetLog")) {
            EXPECT_EQ(rc_read(ide), RPT_IMMEDIATE);
        }
    }
    // An unknown window asks nothing; the session answers the next request.
    ASSERT_TRUE(rc_send(ide, "[\"GetAutocomplete\",{\"line\":\"ab\",\"pos\":2,\"win\":9,\"token\":1}]"));
    ASSERT_TRUE(rc_send(ide, "[\"GetThreads\",{}]"));
    const std::string idle = "[\"ReplyGetThreads\",{\"threads\":[{\"description\":\"Tid:0\",\"state\":\"Session\","
                             "\"tid\":0,\"flags\":\"Normal\",\"Treq\":\"\",\"Location\":\"(no stack)\"}]}]";
    EXPECT_EQ(rc_read(ide), idle);

    // A suspended function and a thread waiting in a delay each show their line.
    execute("⎕FX 'w x' '⎕DL x'");
    execute("w&1000");
    execute("g 0");
    ASSERT_TRUE(rc_send(ide, "[\"GetThreads\",{}]"));
    std::string threads = rc_until(ide, "ReplyGetThreads");
    EXPECT_NE(threads.find("\"tid\":0,\"flags\":\"Normal\",\"Treq\":\"\",\"Location\":\"*g[2] r←1÷x\"}"), std::string::npos)
        << threads;
    EXPECT_NE(threads.find("\"tid\":1,\"flags\":\"Normal\",\"Treq\":\"\",\"Location\":\" w[1] ⎕DL x\"}"), std::string::npos)
        << threads;
}

}  // namespace

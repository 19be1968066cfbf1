// The sweep of the remote link's messages: a quorva program connects to the sweep's listener on
// 127.0.0.1 as it connects to an IDE, and the sweep, as the IDE, greets and identifies, then
// sends message after message, each a valid request of the command table damaged by the
// deterministic mutator of the reader sweeps (mutate.h: bits flipped, awkward bytes, the text
// cut short, runs copied, dropped or doubled). After each message it asks whether the session
// accepts input, which the engine answers from its dispatcher: a message that kills or wedges
// the engine shows as a connection that ends or a question that goes unanswered, and the sweep
// names the seed. Dialogs the engine opens are answered as an IDE answers them (cancelled). A
// message that the damage turned into Exit ends the program as Exit does, and the next message
// goes to a program started afresh. Each program ends with Exit 0: it must end with code 0.
//
//   fuzz_remote --exe build/quorva --seed 1 --count 300 --batch 100   (QUORVA_FUZZ_COUNT too)
//
// --count is the number of messages, --batch the messages sent to one program, --timeout the
// milliseconds a program may take to end after Exit; --keep shows every message sent; after --
// come more of the program's own arguments. The program checks its workspace at every prompt
// (-DW): a check that fails shows in its output, and the sweep fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "fuzz_child.h"
#include "mutate.h"
#include "remote_client.h"

namespace {

// Valid requests, one of each handler's kind (Exit left out: the sweep ends programs itself).
const char *const RemoteCorpus[] = {
    "[\"Execute\",{\"text\":\"⍳3\\n\",\"trace\":0}]",
    "[\"Execute\",{\"text\":\"x←'é⍳',⎕UCS 0 65\\n\",\"trace\":1}]",
    "[\"WeakInterrupt\",{}]",
    "[\"StrongInterrupt\",{}]",
    "[\"Edit\",{\"text\":\"x\",\"pos\":0,\"win\":0}]",
    "[\"FixAndClose\",{\"win\":1,\"text\":[\"r←f\",\"r←1\"],\"stop\":[1],\"trace\":[],\"monitor\":[]}]",
    "[\"SaveChanges\",{\"win\":1,\"text\":[\"r←f\",\"r←2\"],\"stop\":[],\"trace\":[],\"monitor\":[]}]",
    "[\"FixFunction\",{\"Name\":\"f\",\"Text\":[\"r←f\",\"r←1\"]}]",
    "[\"GetLog\",{\"MaxLineCount\":5}]",
    "[\"GetSIStack\",{}]",
    "[\"SetPW\",{\"pw\":100}]",
    "[\"GetAutocomplete\",{\"line\":\"x← ⎕a\",\"pos\":5,\"win\":0,\"token\":1}]",
    "[\"TraceBackward\",{\"win\":1}]",
    "[\"StepInto\",{\"win\":1}]",
    "[\"RestartThreads\",{}]",
    "[\"FormatCode\",{\"win\":1,\"text\":[\"r←f\",\" r←1\"]}]",
    "[\"CloseWindow\",{\"win\":1}]",
    "[\"GetThreads\",{}]",
    "[\"SetThread\",{\"tid\":0}]",
    "[\"GetWindowLayout\",{}]",
    "[\"Connect\",{}]",
    "[\"SetLineAttributes\",{\"win\":1,\"stop\":[1,2],\"trace\":[],\"monitor\":[]}]",
    "[\"CanSessionAcceptInput\",{}]",
    "[\"GetValueTip\",{\"win\":0,\"line\":\"x+1\",\"pos\":0,\"token\":3,\"maxWidth\":40,\"maxHeight\":5}]",
    "[\"TreeList\",{\"nodeId\":0}]",
    "[\"TreeList\",{\"nodeId\":1}]",
    "[\"CloseAllWindows\",{}]",
    "[\"GetEngineState\",{\"ClientToken\":\"k\\\"\\\\\"}]",
    "[\"Identify\",{\"identity\":1}]",
    "[\"ReplyOptionsDialog\",{\"index\":0,\"token\":1234}]",
    "[\"ReplyStringDialog\",{\"value\":\"v\",\"token\":1235}]",
    "[\"ReplyTaskDialog\",{\"index\":100,\"token\":1236}]",
    "[\"NoSuchCommand\",{\"a\":[1,[2,\"b\"],{\"c\":null}],\"d\":-1.5e300}]",
};
const int REMOTE_CORPUS_SIZE = (int)(sizeof RemoteCorpus / sizeof RemoteCorpus[0]);
const char REMOTE_TOKEN[] = "fuzz-remote-token";

// One program connected to the sweep.
struct RemoteChild {
    pid_t pid = -1;
    int listener = -1, ide = -1;
    std::string folder, log;  // its folder, and the file its output goes to

    bool start(const FuzzOptions &o) {
        int port = 0;
        listener = rc_listen(&port);
        char dir[] = "/tmp/quorva-fuzz-remote-XXXXXX";
        if (listener < 0 || !mkdtemp(dir)) return false;
        folder = dir;
        log = folder + "/output";
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + folder, "XDG_CONFIG_HOME=" + folder,
                                        "TAVO_INIT=role=connect,port=" + std::to_string(port),
                                        std::string("TAVO_TOKEN=") + REMOTE_TOKEN};
        if (const char *asan = getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
        pid = fork();
        if (pid == 0) {
            child_signal_defaults();
            int null = open("/dev/null", O_RDONLY), out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(null, 0);
            dup2(out, 1);
            dup2(out, 2);
            if (chdir(folder.c_str()) != 0) _exit(126);
            std::vector<char *> envp;
            for (std::string &e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            // The workspace is checked at every prompt (-DW), so damage a message does shows.
            std::vector<std::string> words = {o.exe, "-DW"};
            words.insert(words.end(), o.args.begin(), o.args.end());
            std::vector<char *> argv;
            for (std::string &w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (pid < 0) return false;
        ide = rc_accept(listener);
        if (ide < 0) return fail("no connection");
        std::string hello = rc_read(ide);
        if (!rc_is(hello, "TransportHello") || !rc_send(ide, rc_hello())) return fail("hello: " + hello);
        std::string identify = rc_send(ide, "[\"Identify\",{\"identity\":1}]") ? rc_until(ide, "Identify") : "<end>";
        return rc_is(identify, "Identify") || fail("identify: " + identify);
    }
    std::string why;  // what failed at the start
    bool fail(const std::string &what) {
        why = what;
        return false;
    }

    // The exit status once the program has ended within ms (killed after that: -1).
    int wait_end(int ms) {
        for (int i = 0; i < ms; i++) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
            usleep(1000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        return -1;
    }

    std::string output() const {
        std::string text;
        if (FILE *f = fopen(log.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
            fclose(f);
        }
        return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
    }

    void end() {
        if (pid > 0) wait_end(0);
        if (ide >= 0) close(ide);
        if (listener >= 0) close(listener);
        ide = listener = -1;
        if (!folder.empty()) {
            std::string rm = "rm -rf '" + folder + "'";
            if (system(rm.c_str()) != 0) fprintf(stderr, "could not remove %s\n", folder.c_str());
        }
        folder.clear();
    }
};

// The token of a dialog the engine opened ("token":n), or -1.
long remote_dialog_token(const std::string &text) {
    if (!rc_is(text, "OptionsDialog") && !rc_is(text, "StringDialog") && !rc_is(text, "TaskDialog")) return -1;
    size_t at = text.find("\"token\":");
    return at == std::string::npos ? -1 : strtol(text.c_str() + at + 8, nullptr, 10);
}

// Reads until the engine answers CanSessionAcceptInput, answering its dialogs meanwhile:
// "" when it answered, else what came instead ("<end>", "<none>", "<short>").
std::string remote_probe(RemoteChild &c, bool *exited) {
    if (!rc_send(c.ide, "[\"CanSessionAcceptInput\",{}]")) return "<end>";
    for (;;) {
        std::string text = rc_read(c.ide);
        if (text.empty() || text[0] == '<') return text;
        if (rc_is(text, "CanAcceptInput")) return "";
        if (rc_is(text, "Disconnect")) *exited = true;
        long token = remote_dialog_token(text);
        if (token >= 0) {
            const char *reply = rc_is(text, "StringDialog") ? "ReplyStringDialog" : rc_is(text, "TaskDialog") ? "ReplyTaskDialog" : "ReplyOptionsDialog";
            rc_send(c.ide, std::string("[\"") + reply + "\",{\"index\":-1,\"value\":\"\",\"token\":" + std::to_string(token) + "}]");
        }
    }
}

// The message of seed k: a corpus entry, damaged once or twice (a third of them valid).
std::string remote_message(uint64_t seed) {
    FuzzRng r(seed);
    std::string m = RemoteCorpus[r.below(REMOTE_CORPUS_SIZE)];
    int damages = (int)(seed % 3);
    for (int i = 0; i < damages; i++) fuzz_mutate(m, r, (int)(seed / 3 + (uint64_t)i));
    return m;
}

}  // namespace

int main(int argc, char **argv) {
    FuzzOptions o;
    o.batch = 100;
    o.timeout_ms = 10000;
    if (!fuzz_parse_options(argc, argv, &o)) {
        fprintf(stderr, "usage: fuzz_remote --exe PATH [--seed S] [--count N] [--batch B] [--timeout MS] [--keep]\n");
        return 2;
    }
    int failed = 0, programs = 0;
    uint64_t seed = o.seed, last = o.seed + (uint64_t)o.count;
    while (seed < last && !failed) {
        RemoteChild c;
        programs++;
        if (!c.start(o)) {
            fprintf(stderr, "FAIL: the program did not connect and identify (before seed %llu): %s\n%s\n",
                    (unsigned long long)seed, c.why.c_str(), c.output().c_str());
            c.end();
            return 1;
        }
        bool exited = false;
        for (int k = 0; k < o.batch && seed < last && !exited; k++, seed++) {
            std::string m = remote_message(seed);
            if (o.keep) printf("%llu: %s\n", (unsigned long long)seed, m.c_str());
            std::string got = rc_send(c.ide, m) ? remote_probe(c, &exited) : "<end>";
            if (exited) {
                // Exit made of the damage: the program ends as asked, with a code of its own.
                c.wait_end(o.timeout_ms);
                break;
            }
            if (!got.empty()) {
                fprintf(stderr, "FAIL: seed %llu: %s after the message\n  %s\n%s\n", (unsigned long long)seed,
                        got == "<none>" ? "no answer" : "the connection ended", m.c_str(), c.output().c_str());
                failed = 1;
                break;
            }
        }
        if (!failed && !exited) {
            rc_send(c.ide, "[\"Exit\",{\"code\":0}]");
            int status = c.wait_end(o.timeout_ms);
            if (status != 0) {
                fprintf(stderr, "FAIL: the program of seeds up to %llu did not end with code 0 after Exit (status %d)\n%s\n",
                        (unsigned long long)seed, status, c.output().c_str());
                failed = 1;
            }
        } else if (exited) {
            seed++;
        }
        std::string out = c.output();
        if (!failed && (out.find("runtime error:") != std::string::npos || out.find("Sanitizer") != std::string::npos)) {
            fprintf(stderr, "FAIL: a sanitizer report in the program of seeds up to %llu\n%s\n", (unsigned long long)seed,
                    out.c_str());
            failed = 1;
        }
        c.end();
    }
    printf("%d messages, %d programs, %s\n", o.count, programs, failed ? "failed" : "all answered");
    return failed;
}

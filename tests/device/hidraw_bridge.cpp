// trevo-hidraw-bridge SOCKET COMMAND [ARGS...]: runs COMMAND with the radio
// interface on SOCKET (trevo-radiosim) shown to it as a hidraw device of an
// emulated kernel (umockdev), so the program reaches it through TrevoHID's
// hidraw backend instead of the simulated transport.
#include "emulated_hidraw.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {
volatile sig_atomic_t child_pid = 0;
// Whatever ends the bridge ends the program it runs.
void pass_on(int sig) {
    if (child_pid > 0)
        ::kill(child_pid, sig);
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SOCKET COMMAND [ARGS...]\n", argv[0]);
        return 2;
    }
    try {
        DeviceBus bus;
        Identity id;
        id.serial = "TRDEMO";
        Hidraw& radio = bus.plug(id);
        SocketBridge bridge(argv[1]);
        if (!bridge.connected()) {
            std::fprintf(stderr, "trevo-hidraw-bridge: no radio interface on %s\n", argv[1]);
            return 1;
        }
        bridge.serve(radio);
        std::fprintf(stderr, "trevo-hidraw-bridge: the radio interface is %s\n",
                     radio.node().c_str());
        pid_t child = ::fork();
        if (child == 0) {
            ::unsetenv("TREVOHID_SIM");
            const char* old = std::getenv("LD_PRELOAD");
            std::string preload = "libumockdev-preload.so.0";
            if (old != nullptr && *old != '\0')
                preload += std::string(":") + old;
            ::setenv("LD_PRELOAD", preload.c_str(), 1);
            ::execvp(argv[2], argv + 2);
            std::perror(argv[2]);
            ::_exit(127);
        }
        child_pid = child;
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            std::signal(sig, pass_on);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trevo-hidraw-bridge: %s\n", e.what());
        return 1;
    }
}

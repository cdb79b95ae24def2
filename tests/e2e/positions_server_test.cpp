// The simulator's position server hands out the positions file exactly as a
// web server hands out a plain text file with CR LF line ends.
#include "e2e/sim_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// One GET over a fresh connection; the whole answer, head and body.
std::string http_get(int port, const std::string& path) {
    // If no socket can be made, the answer is empty; a failed connect or send leaves it empty too,
    // and the test's search for the head then fails and prints it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // The server is reached on the loopback address only, at the port the simulator reported.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string request =
            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the test process.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buf[4096];
            ssize_t n;
            // Reads until recv returns 0 (the server closed) or an error, appending each chunk as
            // it arrives.
            while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
                answer.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

std::string header(const std::string& head, const std::string& name) {
    // The key starts with CR LF, so a name is matched only at the start of a header line;
    // "X-Content-Type" cannot match "Content-Type", and names are matched case-sensitively.
    const std::string key = "\r\n" + name + ": ";
    const size_t at = head.find(key);
    if (at == std::string::npos)
        return {};
    const size_t from = at + key.size();
    // For the last header in head there is no CR LF after it, find gives npos, and substr then
    // takes the rest of the string.
    return head.substr(from, head.find("\r\n", from) - from);
}

TEST(PositionServer, PositionsFileIsAPlainCrLfTextFile) {
    const std::string folder = e2e::make_temp_folder();
    const std::string port_file = folder + "/port";
    int port = 0;
    {
        // The simulator writes the port it serves on into port_file, which is read back once it is
        // running.
        e2e::SimProcess sim({"--http", "0", "--http-port-file", port_file});
        ASSERT_TRUE(sim.running());
        std::ifstream(port_file) >> port;
        ASSERT_GT(port, 0);
        const std::string answer = http_get(port, "/gps2corr/demo.txt");
        const size_t end_of_head = answer.find("\r\n\r\n");
        ASSERT_NE(end_of_head, std::string::npos) << answer;
        const std::string head = answer.substr(0, end_of_head);
        const std::string body = answer.substr(end_of_head + 4);
        EXPECT_EQ(head.substr(0, head.find("\r\n")), "HTTP/1.1 200 OK");
        // rfind with position 0 tests for a prefix, so "text/plain" followed by parameters such as
        // a charset also passes.
        EXPECT_EQ(header(head, "Content-Type").rfind("text/plain", 0), 0u) << head;
        // The declared length must equal the bytes actually received after the blank line.
        EXPECT_EQ(header(head, "Content-Length"), std::to_string(body.size()));
        // The demo site's five loggers, one line each, nothing before or after.
        EXPECT_EQ(body, "1:51.050000,7.000000\r\n"
                        "2:51.050000,7.002571\r\n"
                        "3:51.051258,7.002571\r\n"
                        "4:51.049237,7.002571\r\n"
                        "5:51.051258,7.004927\r\n");
    }
    // The folder is removed after the block, so the simulator has ended before its port file goes.
    e2e::remove_folder(folder);
}

} // namespace

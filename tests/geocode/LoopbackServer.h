#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the geocoding tests: it records every
// request head that arrives and answers each with what the test's handler says
// (a status and a body, or silence until the client gives up). One thread per
// connection, so a silent or slow answer does not hold up the others.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace movra::test {

struct HttpRequest {
    std::string requestLine;  // "GET /path?query HTTP/1.1"
    std::string target;       // "/path?query"
    std::vector<std::string> headerLines;

    bool HasHeaderLine(const std::string& line) const {
        for (const std::string& header : headerLines) {
            if (header == line) {
                return true;
            }
        }
        return false;
    }
};

struct HttpReply {
    int status = 200;
    std::string body;
    bool silent = false;  // read the request, never answer
};

inline sockaddr_in LoopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A loopback port that nothing listens on: bound but not listening, so a
// connection is refused and no other test can take the port meanwhile.
class ClosedPort {
public:
    ClosedPort() {
        // No SO_REUSEADDR: nobody else may bind the port while it is held.
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = LoopbackAddress(0);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no free loopback port");
        }
        port_ = ntohs(address.sin_port);
    }
    ~ClosedPort() { Release(); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    std::uint16_t Port() const { return port_; }

    // Frees the port for a server the test starts on it.
    void Release() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

inline std::string LoopbackUrl(std::uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

class LoopbackServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    explicit LoopbackServer(Handler handler, std::uint16_t port = 0)
        : handler_(std::move(handler)) {
        if (::pipe(stopPipe_) != 0) {
            throw std::runtime_error("pipe");
        }
        listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address = LoopbackAddress(port);
        socklen_t length = sizeof address;
        if (listenFd_ < 0 ||
            ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listenFd_, 16) != 0 ||
            ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
        }
        port_ = ntohs(address.sin_port);
        acceptThread_ = std::thread([this] { AcceptLoop(); });
    }

    ~LoopbackServer() {
        const char stop = 's';
        [[maybe_unused]] const auto written = ::write(stopPipe_[1], &stop, 1);
        acceptThread_.join();
        for (std::thread& connection : connections_) {
            connection.join();
        }
        ::close(listenFd_);
        ::close(stopPipe_[0]);
        ::close(stopPipe_[1]);
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t Port() const { return port_; }
    std::string BaseUrl() const { return LoopbackUrl(port_); }

    std::vector<HttpRequest> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

    // Waits until `count` requests have arrived; false after `limit`.
    bool WaitForRequests(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
    }

    // Waits until every request that a client had sent before this call is in
    // Requests(), so a test can tell "no request was made" without waiting
    // for a while. A connection of our own queues behind every connection
    // made before it; once it is accepted, each one accepted before it is
    // waited for until its request is read or it closed without one. False
    // after `limit`.
    bool SettleRequests(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        int before = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            before = markers_;
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = LoopbackAddress(port_);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (fd >= 0) {
                ::close(fd);
            }
            return false;
        }
        const std::string marker = "GET " + std::string(kSettleTarget) + " HTTP/1.1\r\n\r\n";
        const bool sent =
            ::send(fd, marker.data(), marker.size(), MSG_NOSIGNAL) == ssize_t(marker.size());
        bool settled = false;
        if (sent) {
            std::unique_lock<std::mutex> lock(mutex_);
            settled = arrived_.wait_for(lock, limit, [&] {
                if (markers_ == before) {
                    return false;
                }
                for (int seq = 0; seq < lastMarkerSeq_; ++seq) {
                    if (settled_.count(seq) == 0) {
                        return false;
                    }
                }
                return true;
            });
        }
        ::close(fd);
        return settled;
    }

private:
    // Waits for the fd to become readable; false when the server stops first.
    bool WaitReadable(int fd) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
        }
        return (fds[1].revents & POLLIN) == 0;
    }

    void AcceptLoop() {
        int seq = 0;
        while (WaitReadable(listenFd_)) {
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd >= 0) {
                connections_.emplace_back([this, fd, seq] { Serve(fd, seq); });
                ++seq;
            }
        }
    }

    // The connection numbered `seq` (in accept order) has had its request
    // read, or closed without one.
    void Settle(int seq) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            settled_.insert(seq);
        }
        arrived_.notify_all();
    }

    void Serve(int fd, int seq) {
        std::string received;
        char buffer[4096];
        while (received.find("\r\n\r\n") == std::string::npos && WaitReadable(fd)) {
            const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
            if (count <= 0) {
                Settle(seq);
                ::close(fd);
                return;
            }
            received.append(buffer, static_cast<std::size_t>(count));
        }
        if (received.find("\r\n\r\n") == std::string::npos) {
            Settle(seq);
            ::close(fd);
            return;
        }
        const HttpRequest request = ParseHead(received.substr(0, received.find("\r\n\r\n")));
        if (request.target == kSettleTarget) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                settled_.insert(seq);
                lastMarkerSeq_ = seq;
                ++markers_;
            }
            arrived_.notify_all();
            ::close(fd);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
            settled_.insert(seq);
        }
        arrived_.notify_all();

        const HttpReply reply = handler_(request);
        if (reply.silent) {
            // Hold the connection open until the client gives up or the test ends.
            while (WaitReadable(fd) && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
        } else {
            const std::string answer = "HTTP/1.1 " + std::to_string(reply.status) +
                                       " Test\r\nContent-Type: application/json;charset=UTF-8\r\n"
                                       "Content-Length: " +
                                       std::to_string(reply.body.size()) +
                                       "\r\nConnection: close\r\n\r\n" + reply.body;
            std::size_t sent = 0;
            while (sent < answer.size()) {
                const ssize_t count =
                    ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (count <= 0) {
                    break;
                }
                sent += static_cast<std::size_t>(count);
            }
        }
        ::close(fd);
    }

    static HttpRequest ParseHead(const std::string& head) {
        HttpRequest request;
        std::size_t start = 0;
        bool first = true;
        while (start <= head.size()) {
            std::size_t end = head.find("\r\n", start);
            if (end == std::string::npos) {
                end = head.size();
            }
            const std::string line = head.substr(start, end - start);
            if (first) {
                request.requestLine = line;
                const std::size_t space = line.find(' ');
                const std::size_t lastSpace = line.rfind(' ');
                if (space != std::string::npos && lastSpace > space) {
                    request.target = line.substr(space + 1, lastSpace - space - 1);
                }
                first = false;
            } else {
                request.headerLines.push_back(line);
            }
            start = end + 2;
        }
        return request;
    }

    Handler handler_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread acceptThread_;
    std::list<std::thread> connections_;  // only the accept thread adds, only ~ joins
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<HttpRequest> requests_;
    // For SettleRequests: the connections whose request is in (by accept
    // number), and the last marker connection's number.
    static constexpr const char* kSettleTarget = "/movra-test-settle";
    std::set<int> settled_;
    int lastMarkerSeq_ = 0;
    int markers_ = 0;
};

}  // namespace movra::test

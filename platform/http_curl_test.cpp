#include "platform/http_curl.h"
#include "testing/results.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(HttpLoopback, OnlyLoopbackHostsAreAsked) {
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:9090/-/ready", true},
      {"http://127.1.2.3/", true},
      {"http://localhost:3000/api/health", true},
      {"http://LOCALHOST:3000/", true},
      {"https://[::1]:9090/", true},
      {"http://127.1:9090/", true},  // curl's own reading: 127.0.0.1
      {"http://10.0.0.5:9100/metrics", false},
      {"http://128.0.0.1/", false},
      {"http://localhost.example.org/", false},
      {"http://127.0.0.1@example.org/", false},  // user info, host example.org
      {"http://example.org/?h=127.0.0.1", false},
      {"http://[::2]/", false},
      {"ftp://127.0.0.1/", false},
      {"file:///etc/passwd", false},
      {"127.0.0.1:9090", false},
      {"", false},
  };
  for (const auto& [url, loopback] : cases) EXPECT_EQ(IsLoopbackUrl(url), loopback) << url;
}

TEST(HttpUrl, TheParts) {
  struct Case {
    const char* url;
    bool ok;
    const char* scheme = "";
    const char* host = "";
    bool credentials = false, extras = false;
  } cases[] = {
      {"http://vm.example.org:8428/api/v1/write", true, "http", "vm.example.org"},
      {"HTTPS://10.0.0.9/", true, "https", "10.0.0.9"},
      {"http://[fd00::1]:8428", true, "http", "[fd00::1]"},
      {"http://tavi:s3cret@vm:8428/api/v1/write", true, "http", "vm", true},
      {"http://vm:8428/api/v1/write?extra_label=a", true, "http", "vm", false, true},
      {"ftp://vm/", false},
      {"vm:8428/api/v1/write", false},
      {"http://", false},
      {"http://vm /", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto parts = ParseHttpUrl(c.url);
    ASSERT_EQ(parts.has_value(), c.ok);
    if (!parts) continue;
    EXPECT_EQ(parts->Scheme, c.scheme);
    EXPECT_EQ(parts->Host, c.host);
    EXPECT_EQ(parts->Credentials, c.credentials);
    EXPECT_EQ(parts->Extras, c.extras);
  }
}

// Off loopback only this host's own addresses are asked, written as addresses: no name is
// looked up, and an address of another host is refused before anything is sent.
TEST(HttpLoopback, ThisHostsOwnAddressesAreAskedToo) {
  const std::vector<std::string> own = {"127.0.0.1", "10.214.0.1", "fd00::1", "::1"};
  const std::pair<const char*, bool> cases[] = {
      {"http://10.214.0.1:9090/-/ready", true},
      {"http://[fd00::1]:9093/-/ready", true},
      {"http://[FD00:0::1]:9093/", true},
      {"http://127.0.0.1:9090/", true},
      {"http://10.214.0.2:9090/", false},
      {"http://10.214.0.1.example.org/", false},
      {"http://myhost:9090/", false},
      {"ftp://10.214.0.1/", false},
  };
  for (const auto& [url, asked] : cases) EXPECT_EQ(IsThisHostUrl(url, own), asked) << url;
  // 192.0.2.0/24 is for documentation: never an address of a host.
  const std::string refused = FailureText(TCurlHttp().Get("http://192.0.2.1:9090/-/ready"));
  EXPECT_NE(refused.find("nor one of this host's"), std::string::npos) << refused;
}

// The length of a request with its body, as its Content-Length says; its head's alone without one.
size_t Length(const std::string& request) {
  const size_t head = request.find("\r\n\r\n");
  const size_t at = request.find("Content-Length: ");
  if (head == std::string::npos || at == std::string::npos || at > head) return head + 4;
  return head + 4 + std::stoul(request.substr(at + 16));
}

// A one-connection-at-a-time server on a free loopback port; answer gets each request's text
// and returns the bytes to send back (nothing: hold the connection without a word), sent at
// once or, with a pace, a byte at a time.
class TServer {
 public:
  explicit TServer(std::function<std::string(const std::string&)> answer,
                   std::chrono::milliseconds pace = std::chrono::milliseconds(0))
      : answer_(std::move(answer)), pace_(pace) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void Serve() {
    while (!stop_) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos || request.size() < Length(request)) {
        const ssize_t n = ::read(c, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      const std::string reply = answer_(request);
      if (reply.empty()) {
        while (!stop_ && ::read(c, buffer, sizeof buffer) > 0) {
        }
      } else {
        const size_t step = pace_.count() ? 1 : reply.size();
        for (size_t sent = 0; sent < reply.size() && !stop_;) {
          const ssize_t n = ::send(c, reply.data() + sent, std::min(step, reply.size() - sent), MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += static_cast<size_t>(n);
          if (pace_.count()) std::this_thread::sleep_for(pace_);
        }
      }
      ::close(c);
    }
  }

  std::function<std::string(const std::string&)> answer_;
  std::chrono::milliseconds pace_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string Reply(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TEST(CurlHttp, AnswersWithStatusAndBodyAndIgnoresProxies) {
  std::string seen;
  TServer server([&](const std::string& request) {
    seen = request;
    return request.rfind("GET /-/ready ", 0) == 0 ? Reply(200, "ready\n") : Reply(503, "starting\n");
  });
  // A proxy in the environment would get every question; none must.
  ::setenv("http_proxy", "http://127.0.0.1:1", 1);
  ::setenv("ALL_PROXY", "http://127.0.0.1:1", 1);
  TCurlHttp http;
  const auto ok = http.Get(server.Url("/-/ready"));
  ASSERT_TRUE(Ok(ok));
  EXPECT_EQ(ok->Status, 200);
  EXPECT_EQ(ok->Body, "ready\n");
  EXPECT_EQ(seen.rfind("GET /-/ready HTTP/1.1\r\n", 0), 0u) << seen;
  const auto other = http.Get(server.Url("/other"));
  ASSERT_TRUE(Ok(other));
  EXPECT_EQ(other->Status, 503);  // any status is an answer
  ::unsetenv("http_proxy");
  ::unsetenv("ALL_PROXY");
}

TEST(CurlHttp, PostsItsBodyWithItsTypeAndOnlyToLoopback) {
  std::string seen;
  TServer server([&](const std::string& request) {
    seen = request;
    return Reply(200, "");
  });
  TCurlHttp http;
  const std::string body = R"([{"labels":{"alertname":"TaviMonitoringTest"}}])";
  const auto answer = http.Post(server.Url("/api/v2/alerts"), body, "application/json");
  ASSERT_TRUE(Ok(answer));
  EXPECT_EQ(answer->Status, 200);
  EXPECT_EQ(seen.rfind("POST /api/v2/alerts HTTP/1.1\r\n", 0), 0u) << seen;
  EXPECT_NE(seen.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("Expect:"), std::string::npos) << seen;
  EXPECT_TRUE(seen.ends_with("\r\n\r\n" + body)) << seen;
  EXPECT_FALSE(http.Post("http://192.0.2.1:9093/api/v2/alerts", "[]", "application/json"));
}

TEST(CurlHttp, NoAnswerIsAnErrorWithinTheLimits) {
  TServer silent([](const std::string&) { return std::string(); });
  TServer huge([](const std::string&) { return Reply(200, std::string(4096, 'x')); });
  TServer redirect([](const std::string&) {
    return std::string("HTTP/1.1 302 Found\r\nLocation: http://10.0.0.5/\r\nContent-Length: 0\r\n\r\n");
  });
  THttpLimits limits;
  limits.Total = std::chrono::milliseconds(300);
  limits.MaxBytes = 1024;
  TCurlHttp http(limits);

  const auto start = std::chrono::steady_clock::now();
  const std::string timedOut = FailureText(http.Get(silent.Url("/")));
  EXPECT_NE(timedOut.find("timed out"), std::string::npos) << timedOut;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

  const std::string tooLarge = FailureText(http.Get(huge.Url("/")));
  EXPECT_NE(tooLarge.find("larger than 1024 bytes"), std::string::npos) << tooLarge;

  // A redirect is an answer in itself: never followed, so never off loopback.
  const auto redirected = http.Get(redirect.Url("/"));
  ASSERT_TRUE(Ok(redirected));
  EXPECT_EQ(redirected->Status, 302);

  EXPECT_NE(FailureText(http.Get("http://10.0.0.5:9100/metrics")).find("not a loopback address"), std::string::npos);
}

TEST(CurlHttp, AllQuestionsAreAskedSideBySideAndAnsweredInOrder) {
  // The first server answers only once the second has been asked: asked one after the other,
  // the first would time out.
  std::atomic<bool> secondAsked{false};
  TServer first([&](const std::string&) {
    for (int i = 0; i < 500 && !secondAsked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return secondAsked ? Reply(200, "first") : std::string();
  });
  TServer second([&](const std::string&) {
    secondAsked = true;
    return Reply(404, "second");
  });
  THttpLimits limits;
  limits.Total = std::chrono::milliseconds(3000);
  TCurlHttp http(limits);
  const auto answers = http.GetAll({first.Url("/a"), "http://10.0.0.5:9100/metrics", second.Url("/b")});
  ASSERT_EQ(answers.size(), 3u);
  ASSERT_TRUE(Ok(answers[0]));
  EXPECT_EQ(answers[0]->Body, "first");
  EXPECT_NE(FailureText(answers[1]).find("not a loopback address"), std::string::npos);
  ASSERT_TRUE(Ok(answers[2]));
  EXPECT_EQ(answers[2]->Status, 404);
  EXPECT_EQ(answers[2]->Body, "second");
  EXPECT_TRUE(http.GetAll(std::vector<std::string>{}).empty());
}

// Answers that are read as they stream, while others wait paused, come whole and in order.
TEST(CurlHttp, LargeAnswersAskedTogetherArriveWholeAndInOrder) {
  auto body = [](char c) {
    std::string text(3u << 20, c);
    for (size_t i = 0; i < text.size(); i += 1000) text[i] = static_cast<char>('0' + i % 7);
    return text;
  };
  TServer a([&](const std::string&) { return Reply(200, body('a')); });
  TServer b([&](const std::string&) { return Reply(200, body('b')); });
  TServer c([&](const std::string&) { return Reply(500, body('c')); });
  TCurlHttp http;
  std::vector<std::string> read;
  std::vector<long> statuses;
  http.Stream({{a.Url("/"), 4u << 20}, {b.Url("/"), 4u << 20}, {c.Url("/"), 4u << 20}},
              [&](size_t index, const TResult<long>& status, THttpBody& piecewise) {
                EXPECT_EQ(index, read.size());
                statuses.push_back(status.value_or(0));
                std::string whole;
                while (auto piece = piecewise.Next()) {
                  if (piece->empty()) break;
                  whole.append(*piece);
                }
                read.push_back(whole);
              });
  EXPECT_EQ(statuses, (std::vector<long>{200, 200, 500}));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_TRUE(read[0] == body('a'));
  EXPECT_TRUE(read[1] == body('b'));
  EXPECT_TRUE(read[2] == body('c'));
}

// With a deadline, every question ends by it: one that drips past it fails, and one asked
// after it is not sent at all.
TEST(CurlHttp, QuestionsEndByTheDeadline) {
  // A byte every 20 ms: the whole answer would take a minute.
  TServer drip([](const std::string&) { return Reply(200, std::string(3000, 'x')); }, std::chrono::milliseconds(20));
  TServer fine([](const std::string&) { return Reply(200, "ok"); });
  THttpLimits limits;
  limits.Total = std::chrono::milliseconds(400);
  limits.Deadline = std::chrono::steady_clock::now() + limits.Total;
  TCurlHttp http(limits);
  const std::string cut = FailureText(http.Get(drip.Url("/")));
  EXPECT_NE(cut.find("timed out"), std::string::npos) << cut;
  const std::string late = FailureText(http.Get(fine.Url("/")));
  EXPECT_NE(late.find("not asked: the time for all questions is used up"), std::string::npos) << late;
}

// The one address given beyond loopback is asked, exactly that one: 0.0.0.0 reaches this host's
// own server, but it is no loopback address, so only GetGiven of that very URL reaches it.
TEST(CurlHttp, OnlyTheGivenUrlLeavesLoopback) {
  TServer server([](const std::string&) { return Reply(200, "store"); });
  const std::string given = "http://0.0.0.0:" + server.Url("").substr(17) + "/api/v1/query";
  TCurlHttp http;
  EXPECT_NE(FailureText(http.Get(given)).find("not a loopback address"), std::string::npos);
  const auto asked = http.GetGiven(given);
  ASSERT_TRUE(Ok(asked));
  EXPECT_EQ(asked->Body, "store");
  EXPECT_NE(FailureText(http.GetAll({given})[0]).find("not a loopback address"), std::string::npos);
}

TEST(CurlHttp, AClosedPortIsRefused) {
  int port;
  {
    TServer gone([](const std::string&) { return std::string(); });
    port = std::stoi(gone.Url("").substr(17));
  }
  TCurlHttp http;
  const std::string refused = FailureText(http.Get("http://127.0.0.1:" + std::to_string(port) + "/metrics"));
  EXPECT_NE(refused.find("127.0.0.1"), std::string::npos) << refused;
}

}  // namespace
}  // namespace platform

#include "ConnectionGate.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

using TClock = std::chrono::steady_clock;

namespace {

// A request head longer than this is refused; bodies up to the second limit
// are read whole before a worker is taken, larger ones by the worker itself.
constexpr size_t MAX_HEAD_BYTES = 64 * 1024;
constexpr size_t MAX_BUFFERED_BODY = 64 * 1024;
constexpr size_t RECV_CHUNK = 16 * 1024;
constexpr size_t STREAM_BUFFER = 4096;
// Waits are cut into slices so that a stopping server is noticed.
constexpr auto WAIT_SLICE = std::chrono::milliseconds(100);
constexpr int SWEEP_MS = 50;
constexpr std::chrono::milliseconds REFUSAL_WAIT{1000};

thread_local bool tCloseAfterAnswer = false;

enum class THead { Incomplete, Ready, TooLarge };

std::string Lowered(std::string AText) {
  std::transform(AText.begin(), AText.end(), AText.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return AText;
}

// Ready once the head and either the whole body or a body the worker must read
// itself (large, chunked, or waiting for "100 Continue") are here.
THead Examine(const std::string& ABuffer) {
  size_t end = std::min(ABuffer.find("\r\n\r\n"), ABuffer.find("\n\n"));
  if (end == std::string::npos) return ABuffer.size() > MAX_HEAD_BYTES ? THead::TooLarge : THead::Incomplete;
  if (end > MAX_HEAD_BYTES) return THead::TooLarge;
  const std::string head = Lowered(ABuffer.substr(0, end + 1));
  if (head.find("\nexpect:") != std::string::npos || head.find("\ntransfer-encoding:") != std::string::npos)
    return THead::Ready;
  size_t at = head.find("\ncontent-length:");
  if (at == std::string::npos) return THead::Ready;
  unsigned long long length = std::strtoull(head.c_str() + at + 16, nullptr, 10);
  if (length > MAX_BUFFERED_BODY) return THead::Ready;
  size_t bodyStart = ABuffer.compare(end, 4, "\r\n\r\n") == 0 ? end + 4 : end + 2;
  return ABuffer.size() >= bodyStart + length ? THead::Ready : THead::Incomplete;
}

// A short answer sent without waiting, for a connection about to be closed.
void SendFinalAnswer(int AFd, const char* AStatus) {
  std::string text = std::string("HTTP/1.1 ") + AStatus + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
  [[maybe_unused]] ssize_t sent = ::send(AFd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void AddressOf(const sockaddr_storage& AAddress, socklen_t ALength, std::string& AIp, int& APort) {
  char host[NI_MAXHOST] = "", service[NI_MAXSERV] = "";
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&AAddress), ALength, host, sizeof host, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    AIp = host;
    APort = std::atoi(service);
  }
}

}  // namespace

void CloseConnectionAfterAnswer() { tCloseAfterAnswer = true; }

struct TGatedServer::TConnection {
  TConnection(int AFd, std::atomic<size_t>& AOpen) : Fd(AFd), Open(AOpen) { ++Open; }
  ~TConnection() {
    ::close(Fd);
    --Open;
  }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // Starts the clock of a request at its first byte, or of an idle wait.
  void Await(bool AInRequest, std::chrono::milliseconds ATimeout) {
    InRequest = AInRequest;
    Deadline = TClock::now() + ATimeout;
  }

  const int Fd;
  std::atomic<size_t>& Open;
  std::string Buffer;  // received and not yet parsed
  bool InRequest = false;
  bool Refused = false;  // over the connection limit: its request is read and answered 503
  TClock::time_point Deadline;
};

namespace {

// The worker's view of a connection: the bytes the gate already holds, then
// the socket, every read bounded by the request's deadline.
class TGateStream : public httplib::Stream {
public:
  TGateStream(TGatedServer::TConnection& AConnection, const std::atomic<bool>& AStopping,
              std::chrono::milliseconds AWriteTimeout)
      : FConnection(AConnection), FStopping(AStopping), FWriteTimeout(AWriteTimeout) {}

  bool is_readable() const override { return Buffered() > 0 || Wait(POLLIN, FConnection.Deadline); }
  bool is_writable() const override { return Wait(POLLOUT, TClock::now() + FWriteTimeout); }

  ssize_t read(char* APtr, size_t ASize) override {
    while (Buffered() == 0) {
      FConnection.Buffer.clear();
      FPos = 0;
      if (!Wait(POLLIN, FConnection.Deadline)) return Fail();
      // Large reads (a body) go straight to the caller; small ones (the head, byte by byte) through the buffer.
      const bool direct = ASize >= STREAM_BUFFER;
      if (!direct) FConnection.Buffer.resize(STREAM_BUFFER);
      ssize_t n = ::recv(FConnection.Fd, direct ? APtr : FConnection.Buffer.data(), direct ? ASize : STREAM_BUFFER, 0);
      if (!direct) FConnection.Buffer.resize(static_cast<size_t>(std::max<ssize_t>(n, 0)));
      if (n == 0) return 0;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Fail();
      if (n > 0 && direct) return n;
    }
    size_t n = std::min(ASize, Buffered());
    std::memcpy(APtr, FConnection.Buffer.data() + FPos, n);
    FPos += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* APtr, size_t ASize) override {
    size_t done = 0;
    const auto deadline = TClock::now() + FWriteTimeout;
    while (done < ASize) {
      ssize_t n = ::send(FConnection.Fd, APtr + done, ASize - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        if (!Wait(POLLOUT, deadline)) return Fail();
      } else {
        return Fail();
      }
    }
    return static_cast<ssize_t>(ASize);
  }

  void get_remote_ip_and_port(std::string& AIp, int& APort) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(FConnection.Fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      AddressOf(address, length, AIp, APort);
  }
  void get_local_ip_and_port(std::string& AIp, int& APort) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(FConnection.Fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      AddressOf(address, length, AIp, APort);
  }
  socket_t socket() const override { return FConnection.Fd; }

  bool Failed() const { return FFailed; }
  // What was received past the answered request (a pipelined next one) stays with the connection.
  void KeepUnread() { FConnection.Buffer.erase(0, FPos); }

private:
  size_t Buffered() const { return FConnection.Buffer.size() - FPos; }
  ssize_t Fail() {
    FFailed = true;
    return -1;
  }
  bool Wait(short AEvents, TClock::time_point ADeadline) const {
    for (;;) {
      if (FStopping) return false;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - TClock::now());
      if (left.count() <= 0) return false;
      pollfd p{FConnection.Fd, AEvents, 0};
      int rc = ::poll(&p, 1, static_cast<int>(std::min(left, std::chrono::milliseconds(WAIT_SLICE)).count()));
      if (rc > 0) return true;
      if (rc < 0 && errno != EINTR) return false;
    }
  }

  TGatedServer::TConnection& FConnection;
  const std::atomic<bool>& FStopping;
  const std::chrono::milliseconds FWriteTimeout;
  size_t FPos = 0;
  bool FFailed = false;
};

// Runs the accepted connection's task at once on the listening thread: handing
// it to the gate takes no time, and no pool thread is tied to a connection.
class TInlineQueue : public httplib::TaskQueue {
public:
  void enqueue(std::function<void()> AFn) override { AFn(); }
  void shutdown() override {}
};

}  // namespace

TGatedServer::TGatedServer(TGateLimits ALimits) : FLimits(ALimits) {
  FEpoll = epoll_create1(EPOLL_CLOEXEC);
  FWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FEpoll < 0 || FWake < 0) throw std::runtime_error("cannot create the connection gate");
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = FWake;
  epoll_ctl(FEpoll, EPOLL_CTL_ADD, FWake, &event);
  new_task_queue = [] { return new TInlineQueue; };
  FGateThread = std::thread(&TGatedServer::GateLoop, this);
  for (size_t i = 0; i < std::max<size_t>(1, FLimits.Workers); ++i)
    FWorkers.emplace_back(&TGatedServer::WorkerLoop, this);
}

TGatedServer::~TGatedServer() {
  StopGate();
  ::close(FEpoll);
  ::close(FWake);
}

void TGatedServer::WidenBacklog() { ::listen(svr_sock_, 1024); }

void TGatedServer::StopGate() {
  if (FStopping.exchange(true)) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(FWake, &one, sizeof one);
  FGateThread.join();
  {
    // Taken so that no worker is between its check and its wait.
    std::lock_guard<std::mutex> lock(FWorkLock);
  }
  FWorkReady.notify_all();
  for (auto& worker : FWorkers) worker.join();
  std::lock_guard<std::mutex> lock(FWorkLock);
  FReady.clear();
}

bool TGatedServer::process_and_close_socket(socket_t ASocket) {
  if (FStopping) {
    ::close(ASocket);
    return true;
  }
  ::fcntl(ASocket, F_SETFL, ::fcntl(ASocket, F_GETFL) | O_NONBLOCK);
  const bool refused = FOpen >= FLimits.MaxConnections;
  auto connection = std::make_unique<TConnection>(ASocket, FOpen);
  // A peer that connects and stays silent gets as long as for one request. A
  // refused one gets a moment to send its request: closing on unread bytes
  // would reset the connection and lose the answer.
  connection->Refused = refused;
  connection->Await(false, refused ? REFUSAL_WAIT : FLimits.RequestTimeout);
  Hand(std::move(connection));
  return true;
}

void TGatedServer::Hand(std::unique_ptr<TConnection> AConnection) {
  {
    std::lock_guard<std::mutex> lock(FArrivalLock);
    FArrivals.push_back(std::move(AConnection));
  }
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(FWake, &one, sizeof one);
}

void TGatedServer::GateLoop() {
  epoll_event events[64];
  auto lastSweep = TClock::now();
  while (!FStopping) {
    int n = epoll_wait(FEpoll, events, 64, SWEEP_MS);
    for (int i = 0; i < n; ++i) {
      if (events[i].data.fd == FWake) {
        uint64_t count;
        [[maybe_unused]] ssize_t r = ::read(FWake, &count, sizeof count);
      } else {
        OnReadable(events[i].data.fd);
      }
    }
    TakeArrivals();
    if (TClock::now() - lastSweep >= std::chrono::milliseconds(SWEEP_MS)) {
      CloseExpired();
      lastSweep = TClock::now();
    }
  }
  FWatched.clear();
  std::lock_guard<std::mutex> lock(FArrivalLock);
  FArrivals.clear();
}

void TGatedServer::TakeArrivals() {
  std::vector<std::unique_ptr<TConnection>> arrivals;
  {
    std::lock_guard<std::mutex> lock(FArrivalLock);
    arrivals.swap(FArrivals);
  }
  for (auto& connection : arrivals) Watch(std::move(connection));
}

void TGatedServer::Watch(std::unique_ptr<TConnection> AConnection) {
  const int fd = AConnection->Fd;
  epoll_event event{};
  event.events = EPOLLIN | EPOLLRDHUP;
  event.data.fd = fd;
  if (epoll_ctl(FEpoll, EPOLL_CTL_ADD, fd, &event) != 0) return;  // dropped: closes it
  FWatched[fd] = std::move(AConnection);
  // A pipelined request may already be complete in the buffer.
  if (!FWatched[fd]->Buffer.empty()) OnReadable(fd);
}

void TGatedServer::OnReadable(int AFd) {
  auto it = FWatched.find(AFd);
  if (it == FWatched.end()) return;
  TConnection& connection = *it->second;
  bool closed = false;
  while (connection.Buffer.size() < MAX_HEAD_BYTES + MAX_BUFFERED_BODY) {
    size_t used = connection.Buffer.size();
    connection.Buffer.resize(used + RECV_CHUNK);
    ssize_t n = ::recv(AFd, connection.Buffer.data() + used, RECV_CHUNK, 0);
    connection.Buffer.resize(used + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n > 0) continue;
    closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    break;
  }
  if (!connection.InRequest && !connection.Buffer.empty()) connection.Await(true, FLimits.RequestTimeout);
  THead head = Examine(connection.Buffer);
  if (head == THead::TooLarge) SendFinalAnswer(AFd, "431 Request Header Fields Too Large");
  if (head == THead::TooLarge || (closed && head != THead::Ready)) {
    FWatched.erase(it);
    return;
  }
  if (head != THead::Ready) return;
  if (connection.Refused) {
    SendFinalAnswer(AFd, "503 Service Unavailable");
    FWatched.erase(it);
    return;
  }
  epoll_ctl(FEpoll, EPOLL_CTL_DEL, AFd, nullptr);
  std::unique_ptr<TConnection> ready = std::move(it->second);
  FWatched.erase(it);
  Dispatch(std::move(ready));
}

void TGatedServer::CloseExpired() {
  const auto now = TClock::now();
  for (auto it = FWatched.begin(); it != FWatched.end();) {
    if (it->second->Deadline > now) {
      ++it;
      continue;
    }
    if (it->second->InRequest && !it->second->Refused) SendFinalAnswer(it->first, "408 Request Timeout");
    it = FWatched.erase(it);
  }
}

void TGatedServer::Dispatch(std::unique_ptr<TConnection> AConnection) {
  {
    std::lock_guard<std::mutex> lock(FWorkLock);
    FReady.push_back(std::move(AConnection));
  }
  FWorkReady.notify_one();
}

void TGatedServer::WorkerLoop() {
  for (;;) {
    std::unique_ptr<TConnection> connection;
    {
      std::unique_lock<std::mutex> lock(FWorkLock);
      FWorkReady.wait(lock, [this] { return FStopping || !FReady.empty(); });
      if (FStopping) return;
      connection = std::move(FReady.front());
      FReady.pop_front();
    }
    Serve(std::move(connection));
  }
}

void TGatedServer::Serve(std::unique_ptr<TConnection> AConnection) {
  TGateStream stream(*AConnection, FStopping, FLimits.RequestTimeout);
  tCloseAfterAnswer = false;
  bool closeConnection = false;
  bool answered = process_request(stream, FStopping, closeConnection, nullptr);
  if (!answered || closeConnection || tCloseAfterAnswer || stream.Failed() || FStopping) return;
  stream.KeepUnread();
  const bool pending = !AConnection->Buffer.empty();
  AConnection->Await(pending, pending ? FLimits.RequestTimeout : FLimits.KeepAlive);
  Hand(std::move(AConnection));
}

// A stand-in for the central operations server, for tests of the telegram
// link. It listens on 127.0.0.1, greets each client, deciphers and records
// every telegram, passes telegrams on to all clients and, on commands read
// from stdin, sends what a test asks for.
//
//   vekserver_standin [--port N] [--key TEXT | --ini FILE] [--greeting TEXT]
//                     [--no-greeting] [--no-echo] [--record FILE]
//                     [--max-seconds N] [--max-clients N] [--max-telegrams N]
//                     [--read-pause MS]
//
// --read-pause makes a slow server: after each read of at most 8 KiB from a
// client it waits that long before it reads again.
//
// Port 0 picks a free port. Events go to stdout (and to --record), one line
// each, fields separated by tabs:
//   LISTEN port | CONNECT id | DISCONNECT id | RECV id time telegram |
//   ACK id time (one per ACK byte) | BAD id message | OK command | ERR text | EXIT reason
// Control characters in telegrams are written as \xNN.
//
// Commands on stdin, fields separated by tabs:
//   send <telegram>                  one frame to every client
//   multi <item>...                  frames in one write; item <ENQ> is an ENQ byte
//   split <n> <pause ms> <telegram>  one frame in two writes, after n bytes
//   wrongkey <key> <telegram>        a frame under another key (one that the
//                                    right key cannot decipher)
//   enq | shutdown | greet           ENQ, "SYSTEM|SHUTDOWN", the greeting
//   raw <hex>                        bytes as given
//   flood <n>                        STX followed by n bytes without ETX
//   close                            close every client connection
//   pause | resume                   stop reading from the clients (what they
//                                    send waits in the sockets) and go on
//   quit
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio.hpp>

#include "core/telegramframe.h"
#include "core/telegramkey.h"
#include "core/textcrypt.h"
#include "platform/ini.h"
#include "standin_args.h"

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

struct Options {
  unsigned short port = 0;
  std::string key{vek::kDefaultTelegramKey};
  std::string greeting = "KONFIG|DB|VEKdb";
  bool greet = true;
  bool echo = true;
  std::string record;
  int maxSeconds = 300;
  std::size_t maxClients = 32;
  std::size_t maxTelegrams = 100000;
  std::chrono::milliseconds readPause{0};
};

std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Now() {
  auto t = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() %
            1000;
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[64];
  std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  std::snprintf(buf + n, sizeof buf - n, ".%03d", static_cast<int>(ms));
  return buf;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return out;
}

class Server;

struct Write {
  std::string bytes;
  std::chrono::milliseconds pauseBefore{0};
};

class Client : public std::enable_shared_from_this<Client> {
 public:
  Client(Server& server, tcp::socket socket, int id)
      : server_(server), socket_(std::move(socket)), timer_(socket_.get_executor()),
        readTimer_(socket_.get_executor()), id_(id) {}
  int id() const { return id_; }
  void Start();
  void Send(std::string bytes, std::chrono::milliseconds pauseBefore = {}) {
    if (closed_) return;
    queue_.push_back({std::move(bytes), pauseBefore});
    if (!writing_) WriteNext();
  }
  void Close();
  // Reads again after a pause of the server.
  void Resume() {
    if (!parked_ || closed_) return;
    parked_ = false;
    ReadNext();
  }

 private:
  void ReadNext();
  void WriteNext();

  Server& server_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  asio::steady_timer readTimer_;  // the pause between reads of a slow server
  int id_;
  vek::telegram::FrameReader reader_{1024 * 1024};
  std::array<char, 8192> buf_{};
  std::deque<Write> queue_;
  bool writing_ = false;
  bool closed_ = false;
  bool parked_ = false;  // no read pending while the server pauses
};

class Server {
 public:
  Server(asio::io_context& io, Options opt)
      : io_(io), opt_(std::move(opt)), acceptor_(io), input_(io, ::dup(STDIN_FILENO)),
        deadline_(io) {
    if (!opt_.record.empty()) record_.open(opt_.record, std::ios::app);
  }

  void Run() {
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), opt_.port);
    acceptor_.open(ep.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(ep);
    acceptor_.listen();
    Event({"LISTEN", std::to_string(acceptor_.local_endpoint().port())});
    deadline_.expires_after(std::chrono::seconds(opt_.maxSeconds));
    deadline_.async_wait([this](const error_code& ec) {
      if (!ec) Stop("max-seconds");
    });
    Accept();
    ReadCommand();
  }

  void Event(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i) line += '\t';
      line += fields[i];
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (record_) {
      record_ << line;
      record_.flush();
    }
  }

  std::string Frame(std::string_view telegram, std::string_view key = {}) const {
    return vek::telegram::MakeFrame(telegram, key.empty() ? std::string_view(opt_.key) : key);
  }

  // A frame under another key that the right key cannot decipher (under a
  // wrong key about one IV in sixteen still passes the padding test).
  std::string WrongKeyFrame(const std::string& key, const std::string& telegram) const {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      std::string frame = Frame(telegram, key);
      try {
        vek::DecryptText(std::string_view(frame).substr(1, frame.size() - 2), opt_.key);
      } catch (const vek::TextCryptError&) {
        return frame;
      }
    }
    throw std::runtime_error("no undecipherable frame found");
  }

  void OnConnect(const std::shared_ptr<Client>& c) {
    Event({"CONNECT", std::to_string(c->id())});
    if (opt_.greet) c->Send(Frame(opt_.greeting));
  }

  void OnDisconnect(int id) {
    if (clients_.erase(id)) Event({"DISCONNECT", std::to_string(id)});
  }

  bool Paused() const { return paused_; }
  std::chrono::milliseconds ReadPause() const { return opt_.readPause; }

  void OnAck(int id) { Event({"ACK", std::to_string(id), Now()}); }

  void OnPiece(int id, const vek::telegram::FrameReader::Piece& piece) {
    if (!piece.complete) {
      Event({"BAD", std::to_string(id), "unfinished frame"});
      return;
    }
    std::string tg;
    try {
      tg = vek::DecryptText(piece.text, opt_.key);
    } catch (const std::exception& e) {
      Event({"BAD", std::to_string(id), Escape(e.what())});
      return;
    }
    Event({"RECV", std::to_string(id), Now(), Escape(tg)});
    if (++telegrams_ >= opt_.maxTelegrams) {
      Stop("max-telegrams");
      return;
    }
    // The clients' own registration is not passed on.
    if (tg.rfind("KONFIG|", 0) == 0) return;
    std::string frame = Frame(tg);
    for (auto& [cid, other] : clients_) {
      if (cid == id && !opt_.echo) continue;
      other->Send(frame);
    }
  }

  void Stop(const std::string& reason) {
    if (stopped_) return;
    stopped_ = true;
    Event({"EXIT", reason});
    error_code ignored;
    acceptor_.close(ignored);
    input_.close(ignored);
    deadline_.cancel();
    auto all = clients_;
    for (auto& [id, c] : all) c->Close();
    io_.stop();
  }

 private:
  void Accept() {
    acceptor_.async_accept([this](const error_code& ec, tcp::socket s) {
      if (stopped_) return;
      if (!ec) {
        if (clients_.size() >= opt_.maxClients) {
          error_code ignored;
          s.close(ignored);
        } else {
          auto c = std::make_shared<Client>(*this, std::move(s), ++nextId_);
          clients_[c->id()] = c;
          c->Start();
        }
      }
      Accept();
    });
  }

  void ReadCommand() {
    asio::async_read_until(input_, asio::dynamic_buffer(inbuf_, 1 << 20), '\n',
                           [this](const error_code& ec, std::size_t n) {
                             if (stopped_) return;
                             if (ec) {
                               Stop("stdin closed");
                               return;
                             }
                             std::string line = inbuf_.substr(0, n - 1);
                             inbuf_.erase(0, n);
                             if (!line.empty() && line.back() == '\r') line.pop_back();
                             Command(line);
                             if (!stopped_) ReadCommand();
                           });
  }

  void ToAll(const std::string& bytes, std::chrono::milliseconds pause = {}) {
    for (auto& [id, c] : clients_) c->Send(bytes, pause);
  }

  void Command(const std::string& line) {
    auto f = SplitTabs(line);
    const std::string& cmd = f[0];
    try {
      if (cmd == "send" && f.size() == 2) {
        ToAll(Frame(f[1]));
      } else if (cmd == "multi" && f.size() >= 2) {
        std::string bytes;
        for (std::size_t i = 1; i < f.size(); ++i) {
          bytes += f[i] == "<ENQ>" ? std::string(1, vek::telegram::kENQ) : Frame(f[i]);
        }
        ToAll(bytes);
      } else if (cmd == "split" && f.size() == 4) {
        std::size_t n = std::stoul(f[1]);
        std::chrono::milliseconds pause(std::stol(f[2]));
        std::string frame = Frame(f[3]);
        n = std::min(n, frame.size());
        for (auto& [id, c] : clients_) {
          c->Send(frame.substr(0, n));
          c->Send(frame.substr(n), pause);
        }
      } else if (cmd == "wrongkey" && f.size() == 3) {
        ToAll(WrongKeyFrame(f[1], f[2]));
      } else if (cmd == "enq" && f.size() == 1) {
        ToAll(std::string(1, vek::telegram::kENQ));
      } else if (cmd == "shutdown" && f.size() == 1) {
        ToAll(Frame("SYSTEM|SHUTDOWN"));
      } else if (cmd == "greet" && f.size() == 1) {
        ToAll(Frame(opt_.greeting));
      } else if (cmd == "raw" && f.size() == 2 && f[1].size() % 2 == 0) {
        std::string bytes;
        for (std::size_t i = 0; i < f[1].size(); i += 2) {
          bytes += static_cast<char>(std::stoi(f[1].substr(i, 2), nullptr, 16));
        }
        ToAll(bytes);
      } else if (cmd == "flood" && f.size() == 2) {
        std::size_t n = std::min<std::size_t>(std::stoul(f[1]), 64u << 20);
        std::string bytes(1, vek::telegram::kSTX);
        bytes.append(n, 'A');
        ToAll(bytes);
      } else if (cmd == "close" && f.size() == 1) {
        auto all = clients_;
        for (auto& [id, c] : all) c->Close();
      } else if (cmd == "pause" && f.size() == 1) {
        paused_ = true;
      } else if (cmd == "resume" && f.size() == 1) {
        paused_ = false;
        auto all = clients_;
        for (auto& [id, c] : all) c->Resume();
      } else if (cmd == "quit" && f.size() == 1) {
        Event({"OK", cmd});
        Stop("quit");
        return;
      } else {
        Event({"ERR", "unknown command: " + Escape(line)});
        return;
      }
      Event({"OK", cmd});
    } catch (const std::exception& e) {
      Event({"ERR", Escape(e.what())});
    }
  }

  asio::io_context& io_;
  Options opt_;
  tcp::acceptor acceptor_;
  asio::posix::stream_descriptor input_;
  asio::steady_timer deadline_;
  std::string inbuf_;
  std::ofstream record_;
  std::map<int, std::shared_ptr<Client>> clients_;
  int nextId_ = 0;
  std::size_t telegrams_ = 0;
  bool stopped_ = false;
  bool paused_ = false;
};

void Client::Start() {
  error_code ignored;
  socket_.set_option(tcp::no_delay(true), ignored);
  server_.OnConnect(shared_from_this());
  ReadNext();
}

void Client::Close() {
  if (closed_) return;
  closed_ = true;
  error_code ignored;
  timer_.cancel();
  readTimer_.cancel();
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  queue_.clear();
  server_.OnDisconnect(id_);
}

void Client::ReadNext() {
  if (server_.Paused()) {
    parked_ = true;
    return;
  }
  auto self = shared_from_this();
  socket_.async_read_some(asio::buffer(buf_), [this, self](const error_code& ec, std::size_t n) {
    if (closed_) return;
    if (ec) {
      Close();
      return;
    }
    std::string_view bytes(buf_.data(), n);
    for (char c : bytes) {
      if (c == vek::telegram::kACK) server_.OnAck(id_);
    }
    auto r = reader_.Feed(bytes);
    for (const auto& p : r.pieces) {
      server_.OnPiece(id_, p);
      if (closed_) return;
    }
    if (r.overflow) {
      server_.Event({"BAD", std::to_string(id_), "stream over the bound"});
      Close();
      return;
    }
    if (server_.ReadPause().count() > 0) {
      readTimer_.expires_after(server_.ReadPause());
      readTimer_.async_wait([this, self](const error_code& e) {
        if (!e && !closed_) ReadNext();
      });
      return;
    }
    ReadNext();
  });
}

void Client::WriteNext() {
  if (closed_ || queue_.empty()) {
    writing_ = false;
    return;
  }
  writing_ = true;
  auto self = shared_from_this();
  auto write = [this, self] {
    if (closed_) return;
    asio::async_write(socket_, asio::buffer(queue_.front().bytes),
                      [this, self](const error_code& ec, std::size_t) {
                        if (closed_) return;
                        if (ec) {
                          Close();
                          return;
                        }
                        queue_.pop_front();
                        WriteNext();
                      });
  };
  if (queue_.front().pauseBefore.count() > 0) {
    timer_.expires_after(queue_.front().pauseBefore);
    timer_.async_wait([write](const error_code& ec) {
      if (!ec) write();
    });
  } else {
    write();
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: vekserver_standin [--port N] [--key TEXT | --ini FILE] [--greeting TEXT]\n"
               "       [--no-greeting] [--no-echo] [--record FILE] [--max-seconds N]\n"
               "       [--max-clients N] [--max-telegrams N] [--read-pause MS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  try {
    for (StandinArgs args(argc, argv); args.Next();) {
      const std::string& a = args.option();
      if (a == "--port") {
        opt.port = static_cast<unsigned short>(std::stoul(args.Value()));
      } else if (a == "--key") {
        opt.key = args.Value();
      } else if (a == "--ini") {
        opt.key = vek::ReadTelegramKey(vek::IniFile(args.Value()));
      } else if (a == "--greeting") {
        opt.greeting = args.Value();
      } else if (a == "--no-greeting") {
        opt.greet = false;
      } else if (a == "--no-echo") {
        opt.echo = false;
      } else if (a == "--record") {
        opt.record = args.Value();
      } else if (a == "--max-seconds") {
        opt.maxSeconds = std::max(1, std::stoi(args.Value()));
      } else if (a == "--max-clients") {
        opt.maxClients = std::max<std::size_t>(1, std::stoul(args.Value()));
      } else if (a == "--read-pause") {
        opt.readPause = std::chrono::milliseconds(std::stol(args.Value()));
      } else if (a == "--max-telegrams") {
        opt.maxTelegrams = std::max<std::size_t>(1, std::stoul(args.Value()));
      } else {
        return Usage();
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vekserver_standin: %s\n", e.what());
    return Usage();
  }
  try {
    asio::io_context io;
    Server server(io, opt);
    server.Run();
    io.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vekserver_standin: %s\n", e.what());
    return 1;
  }
  return 0;
}

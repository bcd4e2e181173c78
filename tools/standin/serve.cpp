#include "serve.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "certs.hpp"

namespace standin {
namespace {

sigset_t stopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

void writeFile(const ServeOptions& options, const std::string& path, const std::string& content) {
  // Written aside and renamed, so a reader never sees half of it.
  const std::string partial = path + ".partial";
  {
    std::ofstream file(partial, std::ios::trunc);
    file << content;
    if (!file) fail(options.program, "cannot write " + partial);
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) fail(options.program, "cannot write " + path);
}

}  // namespace

void fail(const std::string& program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
  std::exit(2);
}

void blockStopSignals() {
  const sigset_t signals = stopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void serveUntilStopped(const ServeOptions& options, const std::function<void(httplib::Server&)>& install) {
  blockStopSignals();
  Credentials credentials;
  try {
    credentials = makeCredentials();
  } catch (const std::exception& error) {
    fail(options.program, error.what());
  }
  httplib::SSLServer server(credentials.serverCert.get(), credentials.serverKey.get());
  if (!server.is_valid()) fail(options.program, "cannot set up TLS");
  credentials.serverKey.reset();
  try {
    install(server);
  } catch (const std::exception& error) {
    fail(options.program, error.what());
  }
  // One client keeps its connection for the whole run.
  server.set_keep_alive_max_count(1'000'000);
  server.set_keep_alive_timeout(30);
  // Headers and body go out as separate writes; without this, delayed
  // acknowledgements hold every answer back by tens of milliseconds.
  server.set_tcp_nodelay(true);

  int boundPort = static_cast<int>(options.port);
  if (options.port == 0) {
    boundPort = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", boundPort)) {
    boundPort = -1;
  }
  if (boundPort <= 0) fail(options.program, "cannot listen on 127.0.0.1");

  if (!options.caOut.empty()) writeFile(options, options.caOut, toPem(credentials.caCert.get()));
  if (!options.portFile.empty()) writeFile(options, options.portFile, std::to_string(boundPort) + "\n");
  std::printf("%d\n", boundPort);
  std::fflush(stdout);

  std::thread listener([&server] { server.listen_after_bind(); });
  listener.detach();
  const sigset_t signals = stopSignals();
  int signal = 0;
  sigwait(&signals, &signal);
  // Workers may sit on idle keep-alive connections for a long time; joining
  // them would delay the exit. Every log line is already flushed.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace standin

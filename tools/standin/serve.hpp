#pragma once

#include <httplib.h>
#include <signal.h>

#include <functional>
#include <string>

// What the stand-ins (vaultsim, awssim) share: TLS on 127.0.0.1 with an
// authority made for the run, served until SIGTERM or SIGINT.
namespace standin {

struct ServeOptions {
  std::string program;     // names the stand-in in its failure messages
  long port = 0;           // 0: a free port
  std::string caOut{};     // where the authority's certificate goes; empty: nowhere
  std::string portFile{};  // where the port goes once listening; empty: nowhere
};

// Prints "<program>: <message>" and exits with status 2.
[[noreturn]] void fail(const std::string& program, const std::string& message);

// Blocks SIGTERM and SIGINT in this thread and every thread started after it,
// for serveUntilStopped to take them; call it before starting any thread.
void blockStopSignals();

// Sets up the server, lets `install` add its routes (an exception it throws
// ends the run with its message), listens, writes the certificate and port
// files, prints the port and serves until a stop signal ends the process.
[[noreturn]] void serveUntilStopped(const ServeOptions& options,
                                    const std::function<void(httplib::Server&)>& install);

}  // namespace standin

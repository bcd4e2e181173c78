#pragma once

#include <httplib.h>

namespace standin {

// Closes the request's TCP connection without an answer, as a network, a
// proxy or a load balancer may. The socket is found by the client's port.
void closeConnection(const httplib::Request& request);

}  // namespace standin

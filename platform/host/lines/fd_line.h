#pragma once
// fd:N[,telnet[,negotiate]]: a connected socket or a tty the BBS hands over as
// descriptor N, as Linux BBS hosts do for doors. The door closes its
// descriptor at the end and never shuts the connection down: the caller goes
// back to the BBS. The BBS's file flags (O_NONBLOCK is shared) are never
// changed. With telnet, the BBS has negotiated already: we only answer
// (with `charsets`, CHARSET too); with `negotiate` as well, nobody has (a
// launcher such as inetd or socat), and we offer our options as the
// telnet: line does.

#include <memory>
#include <string>

#include "platform/host/lines/caller_line.h"

std::unique_ptr<CallerLine> AdoptDescriptor(int fd, bool telnet, bool negotiate, bool charsets,
                                             std::string& error);

// A connected stream socket: what a host means by handing a door a socket.
bool IsConnectedStreamSocket(int fd);

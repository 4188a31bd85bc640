// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// A TCP listener on 127.0.0.1 made with the system's own calls, so that a
// test decides what is accepted and read, and when.
#pragma once

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The listening socket at a port the system picks, written to *port; -1 when
// none could be made. A receiveBuffer above 0 is set before listening, so
// that every connection taken has it from the start.
inline int ListenOnLoopback(int backlog, quint16* port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* named = reinterpret_cast<sockaddr*>(&address);
    if (::bind(fd, named, sizeof address) == 0 && ::listen(fd, backlog) == 0 &&
        ::getsockname(fd, named, &length) == 0) {
        *port = ntohs(address.sin_port);
        return fd;
    }
    ::close(fd);
    return -1;
}

// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Joins the socket to the session: its events, with the bytes that arrived,
// go in; commands go out.
#pragma once

#include "platform/Platform.h"
#include "session/mdlProtocol.h"

class SocketLink : public platform::SocketEvents, public CommandSink {
public:
    explicit SocketLink(platform::Socket& sock) : sock_(sock) {}
    ~SocketLink() override { sock_.SetEvents(nullptr); }
    SocketLink(const SocketLink&) = delete;
    SocketLink& operator=(const SocketLink&) = delete;

    // From here on the socket's events go to this session.
    void Attach(mdlProtocol& protocol)
    {
        protocol_ = &protocol;
        sock_.SetEvents(this);
    }

    bool Connected() const override { return sock_.IsConnected(); }
    bool Send(const QByteArray& line) override { return sock_.Send(line); }
    void Close() override { sock_.Close(); }

    void Sock_Connect() override { protocol_->OnConnect(); }
    void Sock_DataArrival(const QByteArray& data) override { protocol_->OnDataArrival(data); }
    void Sock_Error(int number, const QString& description) override { protocol_->OnError(number, description); }
    void Sock_Closed() override { protocol_->OnClosed(); }

private:
    platform::Socket& sock_;
    mdlProtocol* protocol_ = nullptr;
};

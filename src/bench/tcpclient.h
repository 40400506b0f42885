// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace abgleich {

// The one TCP connection to the bench controller. Everything runs on the user-interface
// thread and nothing blocks it: the tool's own open starts the connection and returns; the
// connected event, or openFailed with the system's error text (or the time-out's), follows
// from the event loop, at most the connect time-out later. Reads and connection events are
// delivered there, also while a modal dialog is open. A connection the controller closed, or
// that a read or write error broke, is re-opened about once a second to the current host;
// closing it from the tool ends that.
class TcpClient : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 kPort = 1209;
    static constexpr int kReconnectIntervalMs = 1000;
    static constexpr int kReconnectCheckMs = 60;
    static constexpr qsizetype kReadSize = 1024 * 1024;
    static constexpr int kDefaultConnectTimeoutMs = 5000;

    // The handlers; an error one of them raises is ignored by the client.
    struct Events {
        std::function<void()> connected;
        std::function<void()> disconnected;
        std::function<void()> reconnected;
        std::function<void(QByteArrayView)> readData;
        // The tool's own open failed: the reason, in the system's words.
        std::function<void(const QString&)> openFailed;
    };

    explicit TcpClient(QObject* parent = nullptr);
    ~TcpClient() override;

    void setEvents(Events events) { events_ = std::move(events); }

    const QString& host() const { return host_; }
    // Refused with an error while the connection is open.
    void setHost(const QString& host);
    quint16 port() const { return port_; }
    void setPort(quint16 port) { port_ = port; }

    // How long the tool's own open waits for the controller to take the connection.
    void setConnectTimeout(int ms) { connectTimeoutMs_ = ms; }
    int connectTimeout() const { return connectTimeoutMs_; }

    bool isOpen() const { return open_; }
    // The tool's own open is under way.
    bool isOpening() const { return opening_; }
    // Whether a lost connection is being re-opened.
    bool isReconnecting() const { return !open_ && reconnect_; }

    // Starts the tool's own open; connected or openFailed follows. Nothing happens when open
    // or opening.
    void open();
    // Ends an open under way without a word (neither event follows).
    void cancelOpen();
    // Nothing happens when closed (a reconnection under way goes on).
    void close();
    // Writes the text in the ANSI code page to the open connection without waiting for the
    // system to take it all, and returns whether the connection still stands. A failed
    // write (or none, the link being closed) closes the connection and keeps the
    // reconnection going.
    bool send(const QString& text);

private:
    void startConnecting();
    void openMade();
    void openFailed(const QString& reason);
    void connectionMade();
    void connectionLost();
    void socketError();
    void readAvailable();
    bool writeToSystem(const QByteArray& bytes);
    void reconnectTick();
    void resetSocket();
    template <typename Handler, typename... Args> void fire(const Handler& handler, Args&&... args);

    Events events_;
    QString host_;
    int connectTimeoutMs_ = kDefaultConnectTimeoutMs;
    QTimer connectTimer_;
    quint16 port_ = kPort;
    QTcpSocket* socket_;
    bool open_ = false;
    bool reconnect_ = false;  // set by a connection made, cleared when the tool closes
    bool opening_ = false;    // the tool's own open is waiting
    bool attempting_ = false; // a reconnection attempt is waiting
    bool sending_ = false;    // a send is handing its bytes to the system
    QElapsedTimer lastAttempt_;
    QTimer reconnectTimer_;
    QByteArray readBuffer_;
};

} // namespace abgleich

// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#include "support/delayproxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace abgleich::test {

namespace {

// One client's connection and its way to the server.
void relay(QTcpSocket* client, quint16 targetPort, int delayMs, std::atomic<int>& roundTrips) {
    // The upstream socket is a child of the client, so freeing the client also frees the upstream
    // socket.
    auto* upstream = new QTcpSocket(client);
    // Shared by the lambdas below and freed with the client: true once the client has sent since
    // the server last answered, so one round trip is counted per turn, e.g. send, send, answer,
    // send counts 2.
    auto* clientSpoke = new bool(false);
    QObject::connect(client, &QObject::destroyed, [clientSpoke] { delete clientSpoke; });
    const auto toServer = [client, upstream, clientSpoke, &roundTrips] {
        // Bytes that arrive before the server is reached stay in the client's buffer, and the
        // connected signal runs this again to pass them on.
        if (upstream->state() != QAbstractSocket::ConnectedState)
            return; // sent once the server is reached
        const QByteArray bytes = client->readAll();
        if (bytes.isEmpty())
            return;
        if (!*clientSpoke)
            ++roundTrips;
        *clientSpoke = true;
        upstream->write(bytes);
    };
    QObject::connect(client, &QTcpSocket::readyRead, client, toServer);
    QObject::connect(upstream, &QTcpSocket::connected, client, toServer);
    // Each answer resets the turn, then waits delayMs; the QPointer drops the write if the client
    // is gone by then.
    QObject::connect(upstream, &QTcpSocket::readyRead, client,
                     [client, upstream, clientSpoke, delayMs] {
                         *clientSpoke = false;
                         const QByteArray bytes = upstream->readAll();
                         QPointer<QTcpSocket> to(client);
                         QTimer::singleShot(delayMs, Qt::PreciseTimer, client, [to, bytes] {
                             if (to)
                                 to->write(bytes);
                         });
                     });
    // Either side closing ends both, the other after what is held for it has gone.
    QObject::connect(upstream, &QTcpSocket::disconnected, client, [client, delayMs] {
        // The extra 10 ms lets answers already held for delayMs reach the client before it is
        // closed.
        QTimer::singleShot(delayMs + 10, client, [client] { client->disconnectFromHost(); });
    });
    QObject::connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
        upstream->disconnectFromHost();
        // Deleting the client later also frees its upstream child.
        client->deleteLater();
    });
    upstream->connectToHost(QHostAddress::LocalHost, targetPort);
}

} // namespace

DelayProxy::DelayProxy(quint16 targetPort, int delayMs) {
    // Made without a parent so it can move to the proxy thread, and freed there when that thread
    // finishes.
    auto* server = new QTcpServer;
    server->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, server, &QObject::deleteLater);
    thread_.start();
    QSemaphore listening;
    // Listening runs on the proxy thread; the semaphore holds the constructor until it is done, so
    // port() is set on return, or stays 0 if listen failed.
    QMetaObject::invokeMethod(server, [this, server, targetPort, delayMs, &listening] {
        if (server->listen(QHostAddress::LocalHost, 0))
            port_ = server->serverPort();
        QObject::connect(server, &QTcpServer::newConnection, server,
                         [this, server, targetPort, delayMs] {
                             while (QTcpSocket* client = server->nextPendingConnection())
                                 relay(client, targetPort, delayMs, roundTrips_);
                         });
        listening.release();
    });
    listening.acquire();
}

DelayProxy::~DelayProxy() {
    // Quitting then waiting ends the thread, which frees the server.
    thread_.quit();
    thread_.wait();
}

} // namespace abgleich::test

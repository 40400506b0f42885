// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QThread>

#include <atomic>
#include <memory>

namespace abgleich::test {

// A slow link on loopback: a TCP proxy on 127.0.0.1, in a thread of its own, that passes
// what the client sends on at once and holds each answer of the server for the delay. It
// counts the round trips: each time the client speaks again after the server answered.
class DelayProxy {
public:
    DelayProxy(quint16 targetPort, int delayMs);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    quint16 port() const { return port_; }
    int roundTrips() const { return roundTrips_.load(); }
    void resetCount() { roundTrips_.store(0); }

private:
    QThread thread_;
    quint16 port_ = 0;
    std::atomic<int> roundTrips_{0};
};

} // namespace abgleich::test

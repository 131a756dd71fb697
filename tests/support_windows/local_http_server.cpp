/*
 * Answers HTTP on a free localhost port with one canned reply per connection, chosen by the public
 * Mode field when the request headers complete. Each accepted socket gets its own readyRead
 * handler, deletes itself on disconnect, and adds one to Requests at most once.
 */
#include "local_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

TLocalHttpServer::TLocalHttpServer(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &TLocalHttpServer::OnConnection);
}

bool TLocalHttpServer::Listen() {
    // Port 0 lets the system pick a free port, which Port() and Url() read back, so Listen must
    // succeed before Url is used.
    return server_.listen(QHostAddress::LocalHost, 0);
}

QString TLocalHttpServer::Url(const QString& path) const {
    return QString("http://127.0.0.1:%1%2").arg(Port()).arg(path);
}

void TLocalHttpServer::OnConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() {
            const QByteArray request = socket->readAll();
            // readAll consumes this read's bytes, so the header terminator must arrive within a
            // single read. The "answered" property keeps a second read on the same socket from
            // replying again.
            if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            ++Requests;
            switch (Mode) {
            case TMode::Silent:
                return;
            case TMode::NotFound:
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n"
                              "Connection: close\r\n\r\nnot found");
                socket->disconnectFromHost();
                return;
            case TMode::Serve:
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                              QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n" +
                              Body);
                socket->disconnectFromHost();
                return;
            case TMode::Trickle: {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                              QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n");
                // The timer is a child of the socket, so it dies with it, and the shared counter
                // survives between ticks. With a 5-byte Body and TrickleMs 100, the last byte goes
                // out after about 500 ms and the sixth tick disconnects.
                auto* timer = new QTimer(socket);
                auto sent = std::make_shared<int>(0);
                connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent]() {
                    if (*sent >= Body.size()) {
                        timer->stop();
                        socket->disconnectFromHost();
                        return;
                    }
                    socket->write(Body.mid((*sent)++, 1));
                });
                timer->start(TrickleMs);
                return;
            }
            }
        });
    }
}

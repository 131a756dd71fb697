#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

// A one-file HTTP server on 127.0.0.1 for the update window: it answers every request with the
// chosen behaviour.
class TLocalHttpServer : public QObject {
    Q_OBJECT
public:
    enum class TMode {
        Serve,    // 200 with the body
        NotFound, // 404
        Silent,   // accepts the connection and never answers
        Trickle,  // 200, then the body one byte every `trickleMs`
    };

    explicit TLocalHttpServer(QObject* parent = nullptr);
    bool Listen();
    quint16 Port() const { return server_.serverPort(); }
    QString Url(const QString& path = "/update.ini") const;

    TMode Mode = TMode::Serve;
    QByteArray Body;
    int TrickleMs = 100;
    int Requests = 0;

private:
    void OnConnection();
    QTcpServer server_;
};

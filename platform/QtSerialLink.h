#pragma once

// The serial link on QSerialPort, driven by the UI thread's event loop: bytes
// that arrive are handed to the listener from readyRead, on the thread that owns
// the link, in arrival order. No reader thread of our own.

#include <QObject>
#include <QSerialPort>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/SerialLink.h"

namespace movra::platform {

class QtSerialLink : public QObject, public SerialLink {
    Q_OBJECT

public:
    explicit QtSerialLink(QObject* parent = nullptr);
    ~QtSerialLink() override;

    // 8N1 without flow control; DTR and RTS raised; whatever the port had queued
    // before the open is dropped. A port that cannot be opened or set up stays
    // closed and false is returned.
    bool Open(const std::string& portName, int baud) override;

    // Sends what is still queued (a last sentence such as "827" must not be lost
    // because the session ends right after it), lowers DTR and RTS, drops unread
    // input and closes.
    void Close() override;

    bool IsOpen() const override;
    SerialOpenError LastOpenError() const override { return lastOpenError_; }
    void Write(std::string_view bytes) override;
    void SetListener(SerialLinkListener* listener) override;

    // The port name and speed of the last successful open (for messages and tests).
    const std::string& PortName() const { return portName_; }
    int Baud() const { return baud_; }

private:
    void OnReadyRead();
    void OnErrorOccurred(QSerialPort::SerialPortError error);
    void LoseLink(std::uint64_t generation);
    void ClosePort(bool deviceGone);

    QSerialPort port_;
    SerialLinkListener* listener_ = nullptr;
    std::string portName_;
    int baud_ = 0;
    // Counts opens, so that a loss reported for an earlier open is not applied to
    // a port the controller has opened since.
    std::uint64_t generation_ = 0;
    bool lossPending_ = false;
    SerialOpenError lastOpenError_ = SerialOpenError::None;
};

// QSerialPort's error after a failed open, in the terms of SerialOpenError.
// PermissionError is what Qt reports both for a device the user has no rights
// on and for one that another program has open (its lock file, or Windows'
// exclusive open).
SerialOpenError ClassifyOpenError(QSerialPort::SerialPortError error);

}  // namespace movra::platform

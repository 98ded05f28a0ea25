#include "platform/QtSerialLink.h"

#include <QMetaObject>

#include "base/Trace.h"

namespace movra::platform {
namespace {

// How long Close waits for queued output to leave: a few sentences at the lowest
// speed take well under this; a device that takes nothing more must not hold up
// the program.
constexpr int kDrainMs = 250;

}  // namespace

SerialOpenError ClassifyOpenError(QSerialPort::SerialPortError error) {
    switch (error) {
        case QSerialPort::NoError:
            return SerialOpenError::None;
        case QSerialPort::DeviceNotFoundError:
            return SerialOpenError::NotFound;
        case QSerialPort::PermissionError:
            return SerialOpenError::AccessDenied;
        default:
            // OpenError means this very object had the port open already, which
            // Open rules out by closing first; it says nothing about the user's
            // rights.
            return SerialOpenError::Other;
    }
}

QtSerialLink::QtSerialLink(QObject* parent) : QObject(parent) {
    connect(&port_, &QSerialPort::readyRead, this, &QtSerialLink::OnReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialLink::OnErrorOccurred);
}

QtSerialLink::~QtSerialLink() {
    // The listener may already be gone; a closing program tells nobody.
    listener_ = nullptr;
    if (port_.isOpen()) {
        ClosePort(false);
    }
}

bool QtSerialLink::Open(const std::string& portName, int baud) {
    if (port_.isOpen()) {
        ClosePort(false);
    }
    ++generation_;
    lossPending_ = false;
    lastOpenError_ = SerialOpenError::Other;
    port_.setPortName(QString::fromStdString(portName));
    if (!port_.setBaudRate(baud) || !port_.setDataBits(QSerialPort::Data8) ||
        !port_.setParity(QSerialPort::NoParity) || !port_.setStopBits(QSerialPort::OneStop) ||
        !port_.setFlowControl(QSerialPort::NoFlowControl)) {
        tracef("serial: cannot set up %s at %d\r\n", portName.c_str(), baud);
        return false;
    }
    if (!port_.open(QIODevice::ReadWrite)) {
        lastOpenError_ = ClassifyOpenError(port_.error());
        tracef("serial: cannot open %s: %s\r\n", portName.c_str(),
               port_.errorString().toLocal8Bit().constData());
        port_.clearError();
        return false;
    }
    lastOpenError_ = SerialOpenError::None;
    // Pseudo-terminals and some USB adapters have no modem lines; the link works
    // without them, so a refusal is not a failed open.
    port_.setDataTerminalReady(true);
    port_.setRequestToSend(true);
    port_.clear(QSerialPort::AllDirections);
    port_.clearError();
    portName_ = portName;
    baud_ = baud;
    tracef("serial: opened %s at %d\r\n", portName.c_str(), baud);
    return true;
}

void QtSerialLink::Close() {
    if (port_.isOpen()) {
        ClosePort(false);
    }
}

void QtSerialLink::ClosePort(bool deviceGone) {
    // The calls below may report errors of their own (no modem lines, the device
    // already gone); they are not a lost link.
    const QSignalBlocker blocker(port_);
    if (!deviceGone) {
        while (port_.bytesToWrite() > 0 && port_.waitForBytesWritten(kDrainMs)) {
        }
        port_.setDataTerminalReady(false);
        port_.setRequestToSend(false);
        // Only the input is dropped: purging the output would throw away the
        // last sentence while it is still on its way (a pseudo-terminal holds it
        // until the other side reads it).
        port_.clear(QSerialPort::Input);
    }
    port_.close();
    port_.clearError();
    tracef("serial: closed %s\r\n", portName_.c_str());
}

bool QtSerialLink::IsOpen() const {
    return port_.isOpen();
}

void QtSerialLink::Write(std::string_view bytes) {
    if (!port_.isOpen() || bytes.empty()) {
        return;
    }
    port_.write(bytes.data(), static_cast<qint64>(bytes.size()));
    // Start sending now rather than on the next turn of the event loop.
    port_.flush();
}

void QtSerialLink::SetListener(SerialLinkListener* listener) {
    listener_ = listener;
}

void QtSerialLink::OnReadyRead() {
    if (!port_.isOpen()) {
        return;
    }
    const QByteArray data = port_.readAll();
    if (data.isEmpty() || listener_ == nullptr) {
        return;
    }
    listener_->OnBytesArrived(reinterpret_cast<const std::uint8_t*>(data.constData()),
                              static_cast<std::size_t>(data.size()));
}

void QtSerialLink::OnErrorOccurred(QSerialPort::SerialPortError error) {
    // ResourceError: the device disappeared (EIO, hang-up of a pseudo-terminal,
    // USB adapter pulled). ReadError: reading failed for another reason and will
    // not recover by itself. Everything else (a refused modem-line request, a
    // timeout of a wait) leaves the link usable.
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError) {
        return;
    }
    if (!port_.isOpen() || lossPending_) {
        return;
    }
    tracef("serial: %s lost: %s\r\n", portName_.c_str(),
           port_.errorString().toLocal8Bit().constData());
    // The port reports this from inside its own notifier; closing it there would
    // delete the notifier under its feet. Close on the next turn of the loop.
    lossPending_ = true;
    const std::uint64_t generation = generation_;
    QMetaObject::invokeMethod(
        this, [this, generation] { LoseLink(generation); }, Qt::QueuedConnection);
}

void QtSerialLink::LoseLink(std::uint64_t generation) {
    if (generation != generation_ || !port_.isOpen()) {
        return;  // closed or reopened by the controller in the meantime
    }
    lossPending_ = false;
    // Deliver what arrived before the hang-up first: it may be the device's last answer.
    if (port_.bytesAvailable() > 0) {
        OnReadyRead();
        if (generation != generation_ || !port_.isOpen()) {
            return;
        }
    }
    ClosePort(true);
    if (listener_ != nullptr) {
        listener_->OnLinkLost();
    }
}

}  // namespace movra::platform

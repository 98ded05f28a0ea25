#pragma once

// The serial link as the controller sees it: open a port by name at a line
// speed, write, close, and hear about bytes that arrived and a device that went
// away. Plain C++ so the controller and its tests need no Qt; the program's
// adapter sits on QSerialPort (platform/QtSerialLink.h), the tests use fakes.
//
// Line settings are always 8 data bits, no parity, one stop bit, no flow
// control; DTR and RTS are raised on open and lowered on close, and input that
// was queued before the open is dropped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace movra {

class SerialLinkListener {
public:
    virtual ~SerialLinkListener() = default;

    // Bytes that arrived, delivered on the UI thread in arrival order.
    virtual void OnBytesArrived(const std::uint8_t* data, std::size_t count) = 0;

    // The device went away (read error, hang-up, unplugged). The link has
    // already closed itself when this is called.
    virtual void OnLinkLost() {}
};

// Why the last Open failed, as far as the rest of the program cares: a port
// the user may not open is told apart from one that is not there, so the user
// can be told what to do about it.
enum class SerialOpenError {
    None,          // the last open succeeded
    NotFound,      // no such device
    AccessDenied,  // no permission (Linux: not in the dialout group), or another program holds it
    Other,         // anything else (not a terminal, settings refused, ...)
};

class SerialLink {
public:
    virtual ~SerialLink() = default;

    // Opens `portName` (the platform's name: "/dev/ttyUSB0", "COM3", a pty
    // path) at `baud` bit/s. On failure the link stays closed and false is
    // returned.
    virtual bool Open(const std::string& portName, int baud) = 0;

    // Closes the port if it is open; closing a closed link does nothing.
    virtual void Close() = 0;

    virtual bool IsOpen() const = 0;

    // Why the last Open failed; None after a successful one. Links that cannot
    // tell say Other.
    virtual SerialOpenError LastOpenError() const { return SerialOpenError::Other; }

    // Writes the bytes; only meaningful while open (writes on a closed link
    // are dropped).
    virtual void Write(std::string_view bytes) = 0;

    virtual void SetListener(SerialLinkListener* listener) = 0;
};

}  // namespace movra
